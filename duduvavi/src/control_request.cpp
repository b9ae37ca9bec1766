#include "collection_window.h"
#include "dcp.h"
#include "protocol.h"

namespace duduvavi {

// A Set with one Control block: the device's verdict on it, kRequestNotSupported at once when the
// device answers that it does not support the request, or "No response received".
Result<std::string> Dcphandler::control_request(std::string_view mac, std::uint8_t suboption,
                                                std::span<const std::uint8_t> value) {
    using namespace protocol;
    auto sent = send_request(std::string(mac), frame_id::kSet, service_id::kSet, option::kControl,
                             suboption, std::vector<std::uint8_t>(value.begin(), value.end()),
                             response_delay::kUnicast);
    if (!sent) {
        return sent.error();
    }
    // The request went out, so the address converted.
    ExpectedPeer peer{*mac_address(mac), request_xid()};
    CollectionWindow window;
    while (true) {
        auto answer = receive_answer(window.end(), peer, true);
        if (!answer) {
            return answer.error();
        }
        if (!answer.value()) {
            return std::string("No response received");
        }
        if (is_not_supported(*answer.value())) {
            if (answer.value()->packet.service_id != service_id::kSet) {
                continue;
            }
            return std::string(kRequestNotSupported);
        }
        const auto& payload = answer.value()->packet.payload;
        if (payload.size() > kControlBlockErrorOffset && payload[0] == option::kControl) {
            return set_result_text(payload[kControlBlockErrorOffset]);
        }
    }
}

}  // namespace duduvavi
