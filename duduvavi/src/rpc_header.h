#pragma once

// The 80-byte header of a connectionless DCE/RPC packet, in either byte order.

#include <cstdint>
#include <optional>

#include "byte_reader.h"
#include "byte_writer.h"
#include "rpc_protocol.h"

namespace duduvavi::rpc {

struct RpcHeader {
    std::uint8_t packet_type = packet_type::kRequest;
    std::uint8_t flags1 = 0;
    std::uint8_t flags2 = 0;
    bool little_endian = true;
    std::uint8_t serial_high = 0;
    Uuid object{};
    Uuid interface_id{};
    Uuid activity{};
    std::uint32_t server_boot = 0;
    std::uint32_t interface_version = 0;
    std::uint32_t sequence = 0;
    std::uint16_t opnum = 0;
    std::uint16_t interface_hint = kNoHint;
    std::uint16_t activity_hint = kNoHint;
    std::uint16_t body_length = 0;
    std::uint16_t fragment_number = 0;
    std::uint8_t auth_protocol = 0;
    std::uint8_t serial_low = 0;

    bool operator==(const RpcHeader&) const = default;
};

// Appends the header in its own byte order.
void write_rpc_header(ByteWriter& writer, const RpcHeader& header);

// The header at the reader's position, in the byte order its data representation names;
// nothing when fewer than 80 bytes remain or the version is not 4.
[[nodiscard]] std::optional<RpcHeader> read_rpc_header(ByteReader& reader);

// A 32-bit and a 16-bit integer in the byte order of a packet.
[[nodiscard]] std::optional<std::uint32_t> read_u32(ByteReader& reader, bool little_endian);
[[nodiscard]] std::optional<std::uint16_t> read_u16(ByteReader& reader, bool little_endian);
void write_u32(ByteWriter& writer, std::uint32_t value, bool little_endian);

}  // namespace duduvavi::rpc
