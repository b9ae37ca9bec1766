/*
 * Reads one received block into a DCPBlock, which holds its own copy of the value and so does not
 * depend on the frame buffer.
 */
#include "dcpblock.h"

#include "byte_reader.h"
#include "protocol.h"

namespace duduvavi {

std::optional<DCPBlock> DCPBlock::parse(std::span<const std::uint8_t> bytes) {
    // Covers the three header reads and bytes[4] and bytes[5], which are therefore used unchecked;
    // after this only the value can fall short.
    if (bytes.size() < protocol::kBlockHeaderSize + 2) {
        return std::nullopt;
    }
    ByteReader reader(bytes);
    auto option = reader.read_u8();
    auto suboption = reader.read_u8();
    auto block_length = reader.read_u16be();
    auto value = reader.read_bytes(*block_length);
    if (!value) {
        return std::nullopt;
    }
    auto block_info = static_cast<std::uint16_t>((bytes[4] << 8) | bytes[5]);
    return DCPBlock{
        .option = *option,
        .suboption = *suboption,
        .block_length = *block_length,
        .block_info = block_info,
        .data = {value->begin(), value->end()},
    };
}

}  // namespace duduvavi
