/*
 * Multicasts one Identify request for all blocks, then gathers the devices that answer until the
 * collection window is over.
 */
#include "collection_window.h"
#include "dcp.h"
#include "protocol.h"

namespace duduvavi {

Result<std::vector<Device>> Dcphandler::identify_all() {
    using namespace protocol;
    auto sent =
        send_request(kIdentifyMulticast, frame_id::kIdentifyRequest, service_id::kIdentify,
                     option::kAll, suboption::kAll, std::nullopt, response_delay::kIdentify);
    if (!sent) {
        return sent.error();
    }
    CollectionWindow window;
    std::vector<Device> devices;
    while (!window.is_over()) {
        auto response = read_response(false, window.end());
        if (!response) {
            // A failed read ends the call, and the devices gathered so far are dropped.
            return response.error();
        }
        // Other outcomes of a read are skipped; only the window ends the loop.
        if (auto* device = std::get_if<Device>(&response.value())) {
            devices.push_back(std::move(*device));
        }
    }
    return devices;
}

}  // namespace duduvavi
