#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace duduvavi {

// One block to send. For a Set the payload starts with the BlockQualifier.
struct DCPBlockRequest {
    std::uint8_t option = 0;
    std::uint8_t suboption = 0;
    std::vector<std::uint8_t> payload;

    // Option, suboption, length, payload and a padding byte after an odd payload. Nothing when
    // the payload is too long for the 16-bit DCPBlockLength.
    [[nodiscard]] std::optional<std::vector<std::uint8_t>> compile() const;
};

}  // namespace duduvavi
