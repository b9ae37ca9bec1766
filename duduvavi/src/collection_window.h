#pragma once

#include <chrono>

#include "frame_channel.h"

namespace duduvavi {

// The time an operation collects answers after sending its request.
class CollectionWindow {
  public:
    static constexpr std::chrono::seconds kLength{2};

    CollectionWindow() : end_(Clock::now() + kLength) {}

    [[nodiscard]] Clock::time_point end() const { return end_; }
    [[nodiscard]] bool is_over() const { return Clock::now() >= end_; }

  private:
    Clock::time_point end_;
};

}  // namespace duduvavi
