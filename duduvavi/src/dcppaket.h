#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace duduvavi {

// One DCP PDU: the 12-byte header and the DCP data that follows it.
struct DCPPacket {
    std::uint16_t frame_id = 0;
    std::uint8_t service_id = 0;
    std::uint8_t service_type = 0;
    std::uint32_t xid = 0;
    std::uint16_t response_delay = 0;
    // The header's DCPDataLength as received; compile writes the payload's size instead.
    std::uint32_t dcp_data_length = 0;
    std::vector<std::uint8_t> payload;

    // Nothing when the payload is too long for the 16-bit DCPDataLength.
    [[nodiscard]] std::optional<std::vector<std::uint8_t>> compile() const;

    // Takes the bytes of a frame from its DCP header on; nothing when they hold no whole header.
    // The payload is everything after the header, link padding included.
    [[nodiscard]] static std::optional<DCPPacket> parse(std::span<const std::uint8_t> bytes);

    bool operator==(const DCPPacket&) const = default;
};

}  // namespace duduvavi
