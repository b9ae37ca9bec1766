/*
 * Turns received bytes into integers and subspans for the packet and block decoders. The reads
 * share one cursor, position_: each checks remaining() first, then takes its bytes and moves on,
 * so calls must follow the order of the fields in the data. A copied reader has its own cursor
 * over the same bytes.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace duduvavi {

// Bounds-checked reader over received bytes, big-endian unless a method says little-endian. A read that does not fit returns
// nothing and leaves the position where it was.
class ByteReader {
  public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    // Cannot wrap below zero, because position_ moves only after a read has checked that its bytes
    // are there.
    [[nodiscard]] std::size_t remaining() const { return bytes_.size() - position_; }
    [[nodiscard]] std::span<const std::uint8_t> rest() const { return bytes_.subspan(position_); }

    [[nodiscard]] std::optional<std::uint8_t> read_u8() {
        if (remaining() < 1) {
            return std::nullopt;
        }
        return bytes_[position_++];
    }

    [[nodiscard]] std::optional<std::uint16_t> read_u16be() {
        if (remaining() < 2) {
            return std::nullopt;
        }
        // The bytes are promoted to int before the shift, so no bits are lost: 0x12 then 0x34
        // gives 0x1234.
        auto value = static_cast<std::uint16_t>((bytes_[position_] << 8) | bytes_[position_ + 1]);
        position_ += 2;
        return value;
    }

    [[nodiscard]] std::optional<std::uint32_t> read_u32be() {
        if (remaining() < 4) {
            return std::nullopt;
        }
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            value = (value << 8) | bytes_[position_ + i];
        }
        position_ += 4;
        return value;
    }

    [[nodiscard]] std::optional<std::uint16_t> read_u16le() {
        if (remaining() < 2) {
            return std::nullopt;
        }
        auto value = static_cast<std::uint16_t>(bytes_[position_] | (bytes_[position_ + 1] << 8));
        position_ += 2;
        return value;
    }

    [[nodiscard]] std::optional<std::uint32_t> read_u32le() {
        if (remaining() < 4) {
            return std::nullopt;
        }
        std::uint32_t value = 0;
        // Goes from the last byte, the most significant, down to the first: 78 56 34 12 gives
        // 0x12345678. Stopping at 1 keeps the unsigned index from wrapping.
        for (std::size_t i = 4; i > 0; --i) {
            value = (value << 8) | bytes_[position_ + i - 1];
        }
        position_ += 4;
        return value;
    }

    // The result is a view into the caller's buffer, not a copy, and is valid only as long as that
    // buffer.
    [[nodiscard]] std::optional<std::span<const std::uint8_t>> read_bytes(std::size_t count) {
        if (remaining() < count) {
            return std::nullopt;
        }
        auto bytes = bytes_.subspan(position_, count);
        position_ += count;
        return bytes;
    }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

}  // namespace duduvavi
