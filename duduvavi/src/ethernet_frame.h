#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "protocol.h"

namespace duduvavi {

using MacAddress = std::array<std::uint8_t, protocol::kMacSize>;

// The first six bytes of a MAC text; nothing when it does not convert or has fewer parts.
[[nodiscard]] std::optional<MacAddress> mac_address(std::string_view text);

// Destination, source, the DCP EtherType and the PDU, with no padding.
[[nodiscard]] std::vector<std::uint8_t> ethernet_frame(const MacAddress& destination,
                                                       const MacAddress& source,
                                                       std::span<const std::uint8_t> dcp_pdu);

// What the Ethernet header of a received frame says; nothing when it is shorter than a header.
struct EthernetHeader {
    MacAddress destination;
    MacAddress source;
    std::uint16_t ether_type;
};
[[nodiscard]] std::optional<EthernetHeader> ethernet_header(std::span<const std::uint8_t> frame);

}  // namespace duduvavi
