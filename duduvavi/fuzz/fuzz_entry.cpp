// The libFuzzer entry of one target; QLR_FUZZ_BODY names the body it feeds.

#include <cstddef>
#include <cstdint>
#include <span>

#include "bodies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    QLR_FUZZ_BODY(std::span<const std::uint8_t>(data, size));
    return 0;
}
