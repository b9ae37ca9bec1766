/*
 * Checks and trims UTF-8 by decoding one character at a time. A strict decoder for the front of a
 * text serves both the validity check and the leading trim; for the trailing trim, a second one
 * steps back to the last lead byte and hands over to the first. Nothing is copied: the trimmed
 * result is a view into the caller's bytes.
 */
#include "unicode_text.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace duduvavi {
namespace {

struct Decoded {
    char32_t code_point;
    std::size_t length;
};

// Decodes the UTF-8 sequence at the start of `text`; nothing when it is not well formed.
std::optional<Decoded> decode_first(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    auto lead = static_cast<std::uint8_t>(text[0]);
    std::size_t length = 0;
    char32_t code_point = 0;
    char32_t minimum = 0;
    if (lead < 0x80) {
        return Decoded{lead, 1};
    } else if ((lead & 0xE0) == 0xC0) {
        // The minimum is the smallest code point that needs this length. C0 80 decodes to 0, below
        // 0x80, and is refused as overlong.
        length = 2, code_point = lead & 0x1Fu, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, code_point = lead & 0x0Fu, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, code_point = lead & 0x07u, minimum = 0x10000;
    } else {
        return std::nullopt;
    }
    // Without this check a sequence cut off at the end would be read past the view.
    if (text.size() < length) {
        return std::nullopt;
    }
    for (std::size_t i = 1; i < length; ++i) {
        auto byte = static_cast<std::uint8_t>(text[i]);
        if ((byte & 0xC0) != 0x80) {
            return std::nullopt;
        }
        // Each continuation byte adds six bits: C3 A9 gives 0x03, then 0x03 << 6 | 0x29 = 0xE9.
        code_point = (code_point << 6) | (byte & 0x3Fu);
    }
    bool surrogate = code_point >= 0xD800 && code_point <= 0xDFFF;
    if (code_point < minimum || code_point > 0x10FFFF || surrogate) {
        return std::nullopt;
    }
    return Decoded{code_point, length};
}

// Decodes the UTF-8 sequence that ends `text`; nothing when it is not well formed.
std::optional<Decoded> decode_last(std::string_view text) {
    std::size_t start = text.size();
    // A sequence has at most four bytes, so a longer run of continuation bytes cannot be well
    // formed.
    for (std::size_t steps = 0; steps < 4 && start > 0; ++steps) {
        --start;
        if ((static_cast<std::uint8_t>(text[start]) & 0xC0) != 0x80) {
            auto decoded = decode_first(text.substr(start));
            // The sequence must reach the very end: for 41 80 the step back finds 41, which
            // decodes with length 1, not 2.
            if (decoded && decoded->length == text.size() - start) {
                return decoded;
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

bool is_white_space(char32_t c) {
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

}  // namespace

bool is_valid_utf8(std::string_view text) {
    while (!text.empty()) {
        auto decoded = decode_first(text);
        if (!decoded) {
            return false;
        }
        text.remove_prefix(decoded->length);
    }
    return true;
}

std::string_view trim_white_space(std::string_view text) {
    while (auto decoded = decode_first(text)) {
        if (!is_white_space(decoded->code_point)) {
            break;
        }
        text.remove_prefix(decoded->length);
    }
    // A text of white space alone is empty by now, and decode_last then returns nothing.
    while (auto decoded = decode_last(text)) {
        if (!is_white_space(decoded->code_point)) {
            break;
        }
        text.remove_suffix(decoded->length);
    }
    return text;
}

}  // namespace duduvavi
