#pragma once

// Big-endian fields read straight from an input whose size the caller has checked, so that the
// bodies judge the decoders without going through the decoders' own reader.

#include <cstddef>
#include <cstdint>
#include <span>

namespace duduvavi::fuzz {

inline std::uint16_t u16_at(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>((bytes[at] << 8) | bytes[at + 1]);
}

inline std::uint32_t u32_at(std::span<const std::uint8_t> bytes, std::size_t at) {
    return std::uint32_t{u16_at(bytes, at)} << 16 | u16_at(bytes, at + 2);
}

}  // namespace duduvavi::fuzz
