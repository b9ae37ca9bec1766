#pragma once

#include "rpc_protocol.h"

namespace duduvavi::fuzz {

// The activity of the fuzzed identification read: the one of the real-device capture, so that
// its answers make seeds as they are.
inline constexpr rpc::Uuid kActivity = {0xAD, 0xEF, 0x18, 0x69, 0x35, 0x33, 0x41, 0x71,
                                        0xAC, 0xE3, 0x1F, 0xB2, 0xDD, 0x26, 0x27, 0x09};

// The activity of the fuzzed topology read: the one of the topology capture.
inline constexpr rpc::Uuid kTopologyActivity = {0xFC, 0x1E, 0x64, 0xB5, 0x52, 0xE3, 0x41, 0x0E,
                                                0xAE, 0x10, 0x28, 0xDD, 0x69, 0x3F, 0x97, 0x7B};

}  // namespace duduvavi::fuzz
