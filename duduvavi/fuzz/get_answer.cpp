/*
 * Puts one input through two paths: each frame decoded by itself, then the whole sequence through
 * a handler's Get. Both results go through the same field checks, so a fault in the decoder shows
 * even in frames the Get would pass over.
 */
#include <string_view>

#include "bodies.h"
#include "device_details.h"
#include "input_channel.h"
#include "require.h"
#include "set_target.h"
#include "unicode_text.h"
#include "utils.h"

namespace duduvavi::fuzz {
namespace {

void check_details(const DeviceDetails& details, std::string_view source) {
    require(details.mac == source, "the details' MAC is the frame's source");
    // An absent text counts as empty and passes.
    require(is_valid_utf8(details.name_of_station.value_or("")) &&
                is_valid_utf8(details.family.value_or("")),
            "the details' texts are UTF-8");
    require(!details.ip || (!details.ip->ip.empty() && !details.ip->netmask.empty() &&
                            !details.ip->gateway.empty()),
            "address, mask and gateway come together");
    require(details.vendor_id.has_value() == details.device_id.has_value(),
            "vendor ID and device ID come together");
}

}  // namespace

void get_answer(std::span<const std::uint8_t> input) {
    for (const auto& frame : split_frames(input)) {
        auto response = parse_response_frame(frame);
        if (!response) {
            continue;
        }
        if (auto details = decode_device_details(*response)) {
            // No device was asked here, so the expected MAC comes from the frame itself; the Get
            // below must match the device it asked.
            check_details(*details, colon_hex_tostring(response->header.source));
        }
    }
    auto handler = handler_on_input(input);
    auto details = handler.get_device_details(kDeviceMac);
    if (!details) {
        require(details.error().message == kInputUsedUp ||
                    details.error().message == kRequestNotSupported,
                "only the input's end or the device's own refusal ends the Get");
        return;
    }
    // A Get can succeed without details, so the inner optional is tested as well.
    if (details.value()) {
        check_details(*details.value(), kDeviceMac);
    }
}

}  // namespace duduvavi::fuzz
