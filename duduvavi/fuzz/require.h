#pragma once

#include <cstdio>
#include <cstdlib>

namespace duduvavi::fuzz {

// Ends the process when a decoder broke a promise, so that the fuzzer keeps the input.
inline void require(bool holds, const char* promise) {
    if (!holds) {
        std::fprintf(stderr, "broken promise: %s\n", promise);
        std::abort();
    }
}

}  // namespace duduvavi::fuzz
