/*
 * Builds outgoing blocks and PDUs by appending to one vector that the writer owns. Fields land in
 * the order of the calls and are not patched later, so a length must be known before it is
 * written. Calling take() comes last.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace duduvavi {

// Appends fields to a byte vector, big-endian unless a method says little-endian.
class ByteWriter {
  public:
    // Only reserves; the vector starts empty, and a low estimate costs a reallocation, not data.
    explicit ByteWriter(std::size_t expected_size) { bytes_.reserve(expected_size); }

    void write_u8(std::uint8_t value) { bytes_.push_back(value); }

    void write_u16be(std::uint16_t value) {
        bytes_.push_back(static_cast<std::uint8_t>(value >> 8));
        bytes_.push_back(static_cast<std::uint8_t>(value));
    }

    void write_u32be(std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes_.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    }

    void write_u16le(std::uint16_t value) {
        bytes_.push_back(static_cast<std::uint8_t>(value));
        bytes_.push_back(static_cast<std::uint8_t>(value >> 8));
    }

    void write_u32le(std::uint32_t value) {
        for (int shift = 0; shift <= 24; shift += 8) {
            bytes_.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    }

    void write_bytes(std::span<const std::uint8_t> bytes) {
        bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    }

    // Callable only on an rvalue, as in std::move(writer).take(), since it empties the writer.
    [[nodiscard]] std::vector<std::uint8_t> take() && { return std::move(bytes_); }

  private:
    std::vector<std::uint8_t> bytes_;
};

}  // namespace duduvavi
