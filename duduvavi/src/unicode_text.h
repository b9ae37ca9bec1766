#pragma once

#include <string_view>

namespace duduvavi {

// True when the bytes are well-formed UTF-8 (no overlong forms, no surrogates, at most U+10FFFF).
[[nodiscard]] bool is_valid_utf8(std::string_view text);

// The text without the characters of Unicode's White_Space property at both ends. Works on
// UTF-8; a byte sequence that does not decode ends the trimming on its side.
[[nodiscard]] std::string_view trim_white_space(std::string_view text);

}  // namespace duduvavi
