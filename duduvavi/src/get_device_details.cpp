#include "collection_window.h"
#include "dcp.h"
#include "protocol.h"

namespace duduvavi {

Result<std::optional<DeviceDetails>> Dcphandler::get_device_details(std::string mac) {
    using namespace protocol;
    std::vector<std::uint8_t> selectors;
    for (const auto& pair : kDeviceDetailsRequest) {
        selectors.insert(selectors.end(), pair.begin(), pair.end());
    }
    auto target = mac_address(mac);
    if (!target) {
        return Error{"Invalid MAC address " + mac};
    }
    auto sent =
        send_frame(mac, selectors, frame_id::kGet, service_id::kGet, response_delay::kUnicast);
    if (!sent) {
        return sent.error();
    }

    ExpectedPeer peer{*target, request_xid()};
    CollectionWindow window;
    while (!window.is_over()) {
        auto received = receiver_->receive(window.end());
        if (!received) {
            return received.error();
        }
        if (!received.value()) {
            continue;
        }
        auto response = parse_response_frame(*received.value());
        if (!response || !is_answer_of(*response, peer) ||
            response->packet.service_id != service_id::kGet) {
            continue;
        }
        if (auto details = decode_device_details(*response)) {
            return std::optional<DeviceDetails>(std::move(*details));
        }
    }
    return std::optional<DeviceDetails>();
}

}  // namespace duduvavi
