#pragma once

#include "rpc_protocol.h"

namespace duduvavi::fuzz {

// The activity of the fuzzed identification read: the one of the real-device capture, so that
// its answers make seeds as they are.
inline constexpr rpc::Uuid kActivity = {0xAD, 0xEF, 0x18, 0x69, 0x35, 0x33, 0x41, 0x71,
                                        0xAC, 0xE3, 0x1F, 0xB2, 0xDD, 0x26, 0x27, 0x09};

}  // namespace duduvavi::fuzz
