/*
 * Wraps a DCP PDU in an Ethernet header for sending and reads that header back from received
 * frames. Both directions keep the same field order, so a change to one needs the matching change
 * to the other.
 */
#include "ethernet_frame.h"

#include <algorithm>

#include "byte_reader.h"
#include "byte_writer.h"
#include "utils.h"

namespace duduvavi {

std::optional<MacAddress> mac_address(std::string_view text) {
    auto bytes = colon_hex_tobytes(text);
    // Only too few bytes are refused. A text that converts to eight bytes passes, and the copy
    // below keeps the first six.
    if (!bytes || bytes->size() < protocol::kMacSize) {
        return std::nullopt;
    }
    MacAddress mac;
    std::copy_n(bytes->begin(), mac.size(), mac.begin());
    return mac;
}

std::vector<std::uint8_t> ethernet_frame(const MacAddress& destination, const MacAddress& source,
                                         std::span<const std::uint8_t> dcp_pdu) {
    ByteWriter writer(protocol::kEthernetHeaderSize + dcp_pdu.size());
    writer.write_bytes(destination);
    writer.write_bytes(source);
    // The EtherType goes out high byte first: 0x8892 is sent as 88, then 92.
    writer.write_u16be(protocol::kEtherType);
    writer.write_bytes(dcp_pdu);
    return std::move(writer).take();
}

std::optional<EthernetHeader> ethernet_header(std::span<const std::uint8_t> frame) {
    ByteReader reader(frame);
    auto destination = reader.read_bytes(protocol::kMacSize);
    auto source = reader.read_bytes(protocol::kMacSize);
    auto ether_type = reader.read_u16be();
    if (!ether_type) {
        return std::nullopt;
    }
    EthernetHeader header{.destination = {}, .source = {}, .ether_type = *ether_type};
    std::copy(destination->begin(), destination->end(), header.destination.begin());
    std::copy(source->begin(), source->end(), header.source.begin());
    return header;
}

}  // namespace duduvavi
