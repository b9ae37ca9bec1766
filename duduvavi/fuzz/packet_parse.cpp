/*
 * Parses the input as a packet, compiles it again and compares both byte strings, which must agree
 * everywhere but in the length field.
 */
#include <algorithm>

#include "bodies.h"
#include "dcppaket.h"
#include "field_at.h"
#include "protocol.h"
#include "require.h"

namespace duduvavi::fuzz {
namespace {

constexpr std::size_t kLengthOffset = 10;

}  // namespace

void packet_parse(std::span<const std::uint8_t> input) {
    auto packet = DCPPacket::parse(input);
    require(packet.has_value() == (input.size() >= protocol::kDcpHeaderSize),
            "a packet parses exactly when its header is whole");
    if (!packet) {
        return;
    }
    require(packet->dcp_data_length == u16_at(input, kLengthOffset),
            "the data length is the header's");
    auto compiled = packet->compile();
    // A payload too large for the length field must make compile fail, and the round trip ends
    // there.
    require(compiled.has_value() == (packet->payload.size() <= protocol::kMaxFieldLength),
            "a packet compiles whenever its length field can hold the payload");
    if (!compiled) {
        return;
    }
    std::span<const std::uint8_t> out = *compiled;
    require(out.size() == input.size(), "a packet compiles to as many bytes as it came from");
    require(std::ranges::equal(out.first(kLengthOffset), input.first(kLengthOffset)),
            "the header fields compile back unchanged");
    // The length may differ from the input's: a header that says 4 before 6 payload bytes compiles
    // to 6. The comparison above therefore stops just before this field.
    require(u16_at(out, kLengthOffset) == packet->payload.size(),
            "the compiled length field is the payload's size");
    require(std::ranges::equal(out.subspan(protocol::kDcpHeaderSize),
                               input.subspan(protocol::kDcpHeaderSize)),
            "the payload is every byte after the header");
}

}  // namespace duduvavi::fuzz
