#include "collection_window.h"
#include "dcp.h"
#include "protocol.h"

namespace duduvavi {

// A Set with one Control block, answered like the other Sets: the device's verdict on it.
Result<std::string> Dcphandler::control_request(std::string_view mac, std::uint8_t suboption,
                                                std::span<const std::uint8_t> value) {
    using namespace protocol;
    auto sent = send_request(std::string(mac), frame_id::kSet, service_id::kSet, option::kControl,
                             suboption, std::vector<std::uint8_t>(value.begin(), value.end()),
                             response_delay::kUnicast);
    if (!sent) {
        return sent.error();
    }
    auto verdict = await_set_result(mac);
    if (verdict && verdict.value().empty()) {
        return std::string("No response received");
    }
    return verdict;
}

}  // namespace duduvavi
