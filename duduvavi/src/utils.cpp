/*
 * Converts byte sequences to and from their dotted decimal and colon hex texts. Both parsers share
 * one path: the text is split at the separator, each part is read as a byte in the given base, and
 * the first bad part makes the whole result empty. How many bytes came out is not checked here.
 */
#include "utils.h"

#include "unicode_text.h"

namespace duduvavi {
namespace {

// Empty parts are kept: "1..2" gives three parts and an empty text gives one. parse_byte refuses
// an empty part, so such texts fail as a whole. The parts are views into the caller's text.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (true) {
        auto at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) {
            return parts;
        }
        text.remove_prefix(at + 1);
    }
}

std::optional<int> digit_value(char c, int base) {
    int value = -1;
    if (c >= '0' && c <= '9') {
        value = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        value = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        value = c - 'A' + 10;
    }
    // Letters get their hex value first, so this check is what refuses 'a' in base 10.
    if (value < 0 || value >= base) {
        return std::nullopt;
    }
    return value;
}

// An unsigned number of one byte: digits of the base after an optional '+'.
std::optional<std::uint8_t> parse_byte(std::string_view part, int base) {
    if (!part.empty() && part.front() == '+') {
        part.remove_prefix(1);
    }
    if (part.empty()) {
        return std::nullopt;
    }
    int value = 0;
    for (char c : part) {
        auto digit = digit_value(c, base);
        if (!digit) {
            return std::nullopt;
        }
        value = value * base + *digit;
        // Checked after each digit, so a long run of digits cannot overflow the int. "256" reaches
        // 25 * 10 + 6 = 256 and is refused, while leading zeros as in "007" pass.
        if (value > 255) {
            return std::nullopt;
        }
    }
    return static_cast<std::uint8_t>(value);
}

std::optional<std::vector<std::uint8_t>> parse_bytes(std::string_view text, char separator,
                                                     int base) {
    std::vector<std::uint8_t> bytes;
    for (auto part : split(text, separator)) {
        auto byte = parse_byte(part, base);
        if (!byte) {
            return std::nullopt;
        }
        bytes.push_back(*byte);
    }
    return bytes;
}

}  // namespace

std::string dotted_decimal_tostring(std::span<const std::uint8_t> bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) {
            text += '.';
        }
        text += std::to_string(bytes[i]);
    }
    return text;
}

std::string colon_hex_tostring(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (i > 0) {
            text += ':';
        }
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

std::optional<std::vector<std::uint8_t>> colon_hex_tobytes(std::string_view text) {
    return parse_bytes(trim_white_space(text), ':', 16);
}

// Not trimmed, unlike the colon form: a space around the text makes its part fail.
std::optional<std::vector<std::uint8_t>> dotted_decimal_tobytes(std::string_view text) {
    return parse_bytes(text, '.', 10);
}

}  // namespace duduvavi
