/*
 * Feeds raw bytes to the block decoder and aborts when the result disagrees with the same bytes
 * read directly. The loop decodes at the front of what is left, checks whether success was due,
 * compares the fields and moves on by block_step.
 */
#include <algorithm>

#include "bodies.h"
#include "dcpblock.h"
#include "field_at.h"
#include "protocol.h"
#include "require.h"

namespace duduvavi::fuzz {
namespace {

// The first test keeps the length read in range. It also asks for the two info bytes when the
// stated length is only 0 or 1.
bool holds_whole_block(std::span<const std::uint8_t> bytes) {
    return bytes.size() >= protocol::kBlockHeaderSize + 2 &&
           bytes.size() >= protocol::kBlockHeaderSize + u16_at(bytes, 2);
}

void check_block(const DCPBlock& block, std::span<const std::uint8_t> bytes) {
    require(block.option == bytes[0] && block.suboption == bytes[1],
            "option and suboption are the first two bytes");
    require(block.block_length == u16_at(bytes, 2), "the block length is the header's");
    require(block.data.size() == block.block_length, "a block's value is block_length bytes");
    require(std::ranges::equal(block.data,
                               bytes.subspan(protocol::kBlockHeaderSize, block.block_length)),
            "the value is the bytes after the block header");
    require(block.block_info == u16_at(bytes, protocol::kBlockHeaderSize),
            "the block info is the first two bytes after the header");
}

}  // namespace

// Walks the blocks one after the other, as the engine's answer walks do.
void block_parse(std::span<const std::uint8_t> input) {
    auto rest = input;
    while (true) {
        auto block = DCPBlock::parse(rest);
        require(block.has_value() == holds_whole_block(rest),
                "a block parses exactly when it is whole");
        if (!block) {
            return;
        }
        check_block(*block, rest);
        auto step = block_step(block->block_length);
        // A step past the end must stop here too, because subspan with an offset beyond the size
        // is undefined.
        if (step >= rest.size()) {
            return;
        }
        rest = rest.subspan(step);
    }
}

}  // namespace duduvavi::fuzz
