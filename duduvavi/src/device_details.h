#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "response_frame.h"

namespace duduvavi {

// The IP parameter block of an answer with its BlockInfo, which says how the address was set.
struct IpSetting {
    std::string ip;
    std::string netmask;
    std::string gateway;
    std::uint16_t block_info = 0;

    bool operator==(const IpSetting&) const = default;
};

struct OptionPair {
    std::uint8_t option = 0;
    std::uint8_t suboption = 0;

    bool operator==(const OptionPair&) const = default;
};

// What one station says about itself in answer to a Get. A field stays empty when the answer
// did not carry its block (the device refused it or does not have it). Texts come without
// their BlockInfo; the type of station also without its trailing NULs.
struct DeviceDetails {
    std::string mac;
    std::optional<std::string> name_of_station;
    std::optional<std::string> family;
    std::optional<IpSetting> ip;
    std::optional<std::uint16_t> vendor_id;
    std::optional<std::uint16_t> device_id;
    std::optional<std::uint8_t> roles;
    std::optional<std::uint16_t> instance;
    std::optional<std::vector<OptionPair>> options;

    bool operator==(const DeviceDetails&) const = default;
};

// The blocks of a Get answer that DCPDataLength covers. Nothing when the data did not arrive
// whole, a block runs past it, a known block is too short or a text is not UTF-8.
[[nodiscard]] std::optional<DeviceDetails> decode_device_details(const ResponseFrame& response);

}  // namespace duduvavi
