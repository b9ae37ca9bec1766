/*
 * Short helpers that build byte vectors for the tests from numbers, from other vectors and from
 * text.
 */
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

inline Bytes bytes(std::initializer_list<int> values) {
    Bytes out;
    for (int v : values) {
        /* Keeps the low eight bits, so 0x1FF would become 0xFF. */
        out.push_back(static_cast<std::uint8_t>(v));
    }
    return out;
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

inline Bytes text_bytes(std::string_view text) {
    return {text.begin(), text.end()};
}
