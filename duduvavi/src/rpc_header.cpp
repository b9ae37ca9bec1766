/*
 * Writes and reads the fixed RPC header field by field in wire order, so the writer and the reader
 * must stay mirror images of each other. The little_endian flag is announced in the data
 * representation when writing and taken from it when reading. From there it steers every integer
 * of more than one byte and the first three fields of each UUID.
 */
#include "rpc_header.h"

#include <algorithm>

namespace duduvavi::rpc {
namespace {

void write_u16(ByteWriter& writer, std::uint16_t value, bool little_endian) {
    little_endian ? writer.write_u16le(value) : writer.write_u16be(value);
}

// The first three fields of a UUID follow the packet's byte order, the last eight bytes do not.
void write_uuid(ByteWriter& writer, const Uuid& uuid, bool little_endian) {
    // A Uuid is held in text order, which already is the big-endian form.
    if (!little_endian) {
        writer.write_bytes(uuid);
        return;
    }
    // Swaps groups of four, two and two bytes: DE A0 00 01 6C 97 11 D1 goes out as 01 00 A0 DE 97
    // 6C D1 11.
    writer.write_bytes(std::array{uuid[3], uuid[2], uuid[1], uuid[0], uuid[5], uuid[4], uuid[7],
                                  uuid[6]});
    writer.write_bytes(std::span(uuid).subspan(8));
}

// Undoes the swap of write_uuid by reversing the same three groups in place; gives nothing when
// fewer than 16 bytes remain.
std::optional<Uuid> read_uuid(ByteReader& reader, bool little_endian) {
    auto bytes = reader.read_bytes(16);
    if (!bytes) {
        return std::nullopt;
    }
    Uuid uuid{};
    std::ranges::copy(*bytes, uuid.begin());
    if (little_endian) {
        std::reverse(uuid.begin(), uuid.begin() + 4);
        std::reverse(uuid.begin() + 4, uuid.begin() + 6);
        std::reverse(uuid.begin() + 6, uuid.begin() + 8);
    }
    return uuid;
}

}  // namespace

std::optional<std::uint32_t> read_u32(ByteReader& reader, bool little_endian) {
    return little_endian ? reader.read_u32le() : reader.read_u32be();
}

std::optional<std::uint16_t> read_u16(ByteReader& reader, bool little_endian) {
    return little_endian ? reader.read_u16le() : reader.read_u16be();
}

void write_u32(ByteWriter& writer, std::uint32_t value, bool little_endian) {
    little_endian ? writer.write_u32le(value) : writer.write_u32be(value);
}

void write_rpc_header(ByteWriter& writer, const RpcHeader& header) {
    const bool le = header.little_endian;
    writer.write_u8(kVersion);
    writer.write_u8(header.packet_type);
    writer.write_u8(header.flags1);
    writer.write_u8(header.flags2);
    writer.write_bytes(std::array<std::uint8_t, 3>{le ? kDrepLittleEndian : std::uint8_t{0}, 0, 0});
    // The serial number is split: its high byte stands here, its low byte ends the header.
    writer.write_u8(header.serial_high);
    write_uuid(writer, header.object, le);
    write_uuid(writer, header.interface_id, le);
    write_uuid(writer, header.activity, le);
    write_u32(writer, header.server_boot, le);
    write_u32(writer, header.interface_version, le);
    write_u32(writer, header.sequence, le);
    write_u16(writer, header.opnum, le);
    write_u16(writer, header.interface_hint, le);
    write_u16(writer, header.activity_hint, le);
    write_u16(writer, header.body_length, le);
    write_u16(writer, header.fragment_number, le);
    writer.write_u8(header.auth_protocol);
    writer.write_u8(header.serial_low);
}

std::optional<RpcHeader> read_rpc_header(ByteReader& reader) {
    // The size test comes first because the version test reads a byte, and because every value()
    // below relies on 80 bytes being there: 8 fixed, 48 of UUIDs, 12 and 10 of integers, and 2
    // single bytes.
    if (reader.remaining() < kHeaderSize || reader.rest()[0] != kVersion) {
        return std::nullopt;
    }
    auto fixed = reader.read_bytes(8).value();
    RpcHeader header;
    header.packet_type = fixed[1];
    header.flags1 = fixed[2];
    header.flags2 = fixed[3];
    // Only the upper half of the byte counts, so 0x11 also means little-endian; any upper half
    // other than 1 is read as big-endian.
    header.little_endian = (fixed[4] & kDrepByteOrderMask) == kDrepLittleEndian;
    header.serial_high = fixed[7];
    const bool le = header.little_endian;
    header.object = read_uuid(reader, le).value();
    header.interface_id = read_uuid(reader, le).value();
    header.activity = read_uuid(reader, le).value();
    header.server_boot = read_u32(reader, le).value();
    header.interface_version = read_u32(reader, le).value();
    header.sequence = read_u32(reader, le).value();
    header.opnum = read_u16(reader, le).value();
    header.interface_hint = read_u16(reader, le).value();
    header.activity_hint = read_u16(reader, le).value();
    header.body_length = read_u16(reader, le).value();
    header.fragment_number = read_u16(reader, le).value();
    header.auth_protocol = reader.read_u8().value();
    header.serial_low = reader.read_u8().value();
    return header;
}

}  // namespace duduvavi::rpc
