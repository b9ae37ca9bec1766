#pragma once

// The device a fuzzed Set goes to and the handler's transaction number, so that seeds can carry
// answers the operation accepts.

#include <array>
#include <cstdint>

namespace duduvavi::fuzz {

inline constexpr const char* kOwnMac = "02:00:00:00:aa:01";
inline constexpr const char* kDeviceMac = "02:00:00:00:bb:01";
inline constexpr std::array<std::uint8_t, 6> kDeviceMacBytes = {0x02, 0x00, 0x00, 0x00, 0xBB, 0x01};
inline constexpr std::uint32_t kHandlerXid = 0x5E700002;
// A handler's request carries its xid plus one, and so does the answer.
inline constexpr std::uint32_t kAnswerXid = kHandlerXid + 1;

}  // namespace duduvavi::fuzz
