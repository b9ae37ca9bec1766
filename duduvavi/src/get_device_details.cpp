/*
 * Sends one Get request to a station and waits for the answer that decodes into its details.
 * Silence until the window ends gives an empty result, while failed calls and a refusal by the
 * station give an error.
 */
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
    // Checked before anything is sent, so a bad address costs no traffic.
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
    while (true) {
        // Each pass uses the one window made before the loop, so skipped answers do not restart
        // the wait.
        auto answer = receive_answer(window.end(), peer, true);
        if (!answer) {
            return answer.error();
        }
        if (!answer.value()) {
            return std::optional<DeviceDetails>();
        }
        if (answer.value()->packet.service_id != service_id::kGet) {
            continue;
        }
        if (is_not_supported(*answer.value())) {
            return Error{std::string(kRequestNotSupported)};
        }
        // An answer that does not decode is passed over and the wait goes on.
        if (auto details = decode_device_details(*answer.value())) {
            return std::optional<DeviceDetails>(std::move(*details));
        }
    }
}

}  // namespace duduvavi
