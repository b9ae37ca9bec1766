#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>

#include "result.h"

namespace duduvavi {

using Clock = std::chrono::steady_clock;

// Sends complete Ethernet frames, exactly as given, on one interface.
class FrameSender {
  public:
    virtual ~FrameSender() = default;
    virtual Status send(std::span<const std::uint8_t> frame) = 0;
};

// Delivers the frames captured on one interface, one at a time.
class FrameReceiver {
  public:
    virtual ~FrameReceiver() = default;
    // The next frame, or nothing when `deadline` passes first. The bytes stay valid until the
    // next call.
    virtual Result<std::optional<std::span<const std::uint8_t>>> receive(
        Clock::time_point deadline) = 0;
};

}  // namespace duduvavi
