#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace duduvavi {

// One block read from the DCP data of a received frame.
struct DCPBlock {
    std::uint8_t option = 0;
    std::uint8_t suboption = 0;
    std::uint16_t block_length = 0;
    // The first two value bytes as one number; they stay at the start of `data` too.
    std::uint16_t block_info = 0;
    std::vector<std::uint8_t> data;

    // Reads the first block of `bytes`, which may run on past it. Nothing when fewer than six
    // bytes are there or the value runs past the end.
    [[nodiscard]] static std::optional<DCPBlock> parse(std::span<const std::uint8_t> bytes);

    bool operator==(const DCPBlock&) const = default;
};

// Distance from the start of a block to the start of the next one: header, value, padding.
[[nodiscard]] constexpr std::size_t block_step(std::uint16_t block_length) {
    return 4 + std::size_t{block_length} + (block_length % 2u);
}

}  // namespace duduvavi
