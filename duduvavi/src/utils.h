#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace duduvavi {

// Bytes as decimal numbers joined by dots: C0 A8 00 01 gives 192.168.0.1.
[[nodiscard]] std::string dotted_decimal_tostring(std::span<const std::uint8_t> bytes);

// Bytes as two lower-case hex digits each, joined by colons: 02:1a:2b:3c:4d:5e.
[[nodiscard]] std::string colon_hex_tostring(std::span<const std::uint8_t> bytes);

// A MAC text, trimmed of white space and split at every colon, one hex byte per part.
// Nothing when any part is not such a byte; the caller decides how many bytes it needs.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> colon_hex_tobytes(std::string_view text);

// An IPv4 text split at every dot, one decimal byte per part. Nothing when any part is not one.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> dotted_decimal_tobytes(
    std::string_view text);

}  // namespace duduvavi
