/*
 * Walks a record as a chain of blocks, each with a type, a length and a body, and turns the port
 * blocks into PortData. One walker serves both levels: the top level hands each block to
 * collect_ports, which either decodes it or starts a second walk over the blocks inside a
 * MultipleBlockHeader. Alignment is counted from the start of the port block, so the port and peer
 * decoders share one reader over the whole block and pass its size along. A truncated block or a
 * cut-off required field ends the decoding with an Error.
 */
#include "port_data.h"

#include "byte_reader.h"
#include "rpc_protocol.h"

namespace duduvavi {
namespace {

using namespace rpc;

const Error kTruncated{"Truncated port data record"};

std::string text_of(std::span<const std::uint8_t> bytes) {
    return {bytes.begin(), bytes.end()};
}

// Skips the padding that brings the reader to a multiple of four bytes from the block start.
bool align(ByteReader& reader, std::size_t block_size) {
    // The bytes consumed so far, which holds only if the reader was made over the whole block.
    // With a block of 60 bytes and 47 remaining, the offset is 13 and 3 bytes are skipped; at
    // offset 16 the outer modulo turns 4 into 0.
    const auto offset = block_size - reader.remaining();
    const auto padding = (port_size::kBlockAlignment - offset % port_size::kBlockAlignment) %
                         port_size::kBlockAlignment;
    return reader.read_bytes(padding).has_value();
}

// A length-prefixed name.
std::optional<std::string> read_name(ByteReader& reader) {
    // A length of 0 gives an empty name, which is not a failure; nullopt means that the block
    // ended too soon.
    auto length = reader.read_u8();
    if (!length) {
        return std::nullopt;
    }
    auto bytes = reader.read_bytes(*length);
    if (!bytes) {
        return std::nullopt;
    }
    return text_of(*bytes);
}

std::optional<PortPeer> read_peer(ByteReader& reader, std::size_t block_size) {
    PortPeer peer;
    auto port_id = read_name(reader);
    // The second name is read only after the first succeeded, so testing chassis_id alone covers
    // both.
    auto chassis_id = port_id ? read_name(reader) : std::nullopt;
    if (!chassis_id || !align(reader, block_size) ||
        !reader.read_bytes(port_size::kLineDelay)) {
        return std::nullopt;
    }
    // The line delay before the address and the padding after it are consumed even though they are
    // not kept: the next peer, or the MAU type, starts right after them.
    auto mac = reader.read_bytes(port_size::kMacAddress);
    if (!mac || !align(reader, block_size)) {
        return std::nullopt;
    }
    peer.port_id = std::move(*port_id);
    peer.chassis_id = std::move(*chassis_id);
    std::copy(mac->begin(), mac->end(), peer.mac.begin());
    return peer;
}

// One PDPortDataReal block, header included.
Result<PortData> decode_port_block(std::span<const std::uint8_t> block) {
    ByteReader reader(block);
    PortData port;
    auto header = reader.read_bytes(kBlockHeaderSize + 2);  // header, padding
    auto slot = reader.read_u16be();
    auto subslot = reader.read_u16be();
    auto port_id = read_name(reader);
    // Empty also when the port name could not be read, so the check below need not name port_id.
    auto peer_count = port_id ? reader.read_u8() : std::nullopt;
    if (!header || !slot || !subslot || !peer_count || !align(reader, block.size())) {
        return kTruncated;
    }
    port.slot = *slot;
    port.subslot = *subslot;
    port.port_id = std::move(*port_id);
    for (unsigned i = 0; i < *peer_count; ++i) {
        auto peer = read_peer(reader, block.size());
        if (!peer) {
            return kTruncated;
        }
        port.peers.push_back(std::move(*peer));
    }
    // The required part ends here. A block that stops early from now on still gives a port, with
    // the fields it did not reach left empty: one that ends after the MAU type has neither link
    // state nor media type.
    port.mau_type = reader.read_u16be();
    if (!port.mau_type || !align(reader, block.size()) ||
        !reader.read_bytes(port_size::kBoundaries)) {
        return port;
    }
    port.link_state = reader.read_u16be();
    if (port.link_state && align(reader, block.size())) {
        port.media_type = reader.read_u32be();
    }
    return port;
}

// The blocks of `bytes` one after another, each given whole to `visit`.
template <typename Visit>
Status for_each_block(std::span<const std::uint8_t> bytes, Visit visit) {
    ByteReader reader(bytes);
    while (reader.remaining() > 0) {
        // Taken before the type and length are read, so that the span given to `visit` begins with
        // the block's header.
        auto start = reader.rest();
        auto type = reader.read_u16be();
        auto length = reader.read_u16be();
        // The length does not count the type and length fields: a length of 20 describes a block
        // of 24 bytes. Reading the body first proves that it is there before first() cuts the
        // span, and even a length of 0 moves the reader on, so the loop ends.
        if (!type || !length || !reader.read_bytes(*length)) {
            return kTruncated;
        }
        if (auto status = visit(*type, start.first(*length + kBlockLengthExcluded)); !status) {
            return status;
        }
    }
    return Done{};
}

Status collect_ports(std::uint16_t type, std::span<const std::uint8_t> block,
                     std::vector<PortData>& into) {
    if (type == block_type::kPdPortDataReal) {
        auto port = decode_port_block(block);
        if (!port) {
            return port.error();
        }
        into.push_back(std::move(port.value()));
        return Done{};
    }
    if (type != block_type::kMultipleBlockHeader) {
        return Done{};
    }
    // Needed before subspan, whose offset must not lie beyond the end of the block.
    if (block.size() < kBlockHeaderSize + port_size::kMultipleBlockBody) {
        return kTruncated;
    }
    return for_each_block(block.subspan(kBlockHeaderSize + port_size::kMultipleBlockBody),
                          [&into](std::uint16_t inner_type, std::span<const std::uint8_t> inner) {
                              // No MultipleBlockHeader nests in another.
                              if (inner_type != block_type::kPdPortDataReal) {
                                  // Passing over a MultipleBlockHeader here too keeps the
                                  // recursion to one level, whatever the record holds.
                                  return Status{Done{}};
                              }
                              return collect_ports(inner_type, inner, into);
                          });
}

}  // namespace

// All or nothing: ports decoded before a truncated block are dropped with the Error. An empty
// record, or one without port blocks, gives an empty list.
Result<std::vector<PortData>> decode_port_data(std::span<const std::uint8_t> record) {
    std::vector<PortData> ports;
    auto status = for_each_block(record, [&ports](std::uint16_t type,
                                                  std::span<const std::uint8_t> block) {
        return collect_ports(type, block, ports);
    });
    if (!status) {
        return status.error();
    }
    return ports;
}

}  // namespace duduvavi
