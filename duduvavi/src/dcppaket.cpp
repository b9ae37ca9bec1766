/*
 * Converts a DCPPacket to and from its wire form. compile and parse handle the same header fields
 * in the same order, so a change to one needs the matching change in the other.
 */
#include "dcppaket.h"

#include "byte_reader.h"
#include "byte_writer.h"
#include "protocol.h"

namespace duduvavi {

std::optional<std::vector<std::uint8_t>> DCPPacket::compile() const {
    if (payload.size() > protocol::kMaxFieldLength) {
        return std::nullopt;
    }
    ByteWriter writer(protocol::kDcpHeaderSize + payload.size());
    writer.write_u16be(frame_id);
    writer.write_u8(service_id);
    writer.write_u8(service_type);
    writer.write_u32be(xid);
    writer.write_u16be(response_delay);
    writer.write_u16be(static_cast<std::uint16_t>(payload.size()));
    writer.write_bytes(payload);
    return std::move(writer).take();
}

std::optional<DCPPacket> DCPPacket::parse(std::span<const std::uint8_t> bytes) {
    ByteReader reader(bytes);
    auto frame_id = reader.read_u16be();
    auto service_id = reader.read_u8();
    auto service_type = reader.read_u8();
    auto xid = reader.read_u32be();
    auto response_delay = reader.read_u16be();
    auto data_length = reader.read_u16be();
    // This one check covers all six reads, because after a failed read too few bytes are left for
    // the later ones. With 7 bytes, xid fails at 3 left, response_delay takes 2 and data_length
    // finds only 1.
    if (!data_length) {
        return std::nullopt;
    }
    auto rest = reader.rest();
    return DCPPacket{
        .frame_id = *frame_id,
        .service_id = *service_id,
        .service_type = *service_type,
        .xid = *xid,
        .response_delay = *response_delay,
        .dcp_data_length = *data_length,
        .payload = {rest.begin(), rest.end()},
    };
}

}  // namespace duduvavi
