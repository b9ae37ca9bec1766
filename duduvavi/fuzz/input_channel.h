#pragma once

// An in-memory link fed from one fuzz input: the input holds frames, each as a two-byte
// big-endian length followed by that many bytes (the last one takes what is left).

#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "datagram_channel.h"
#include "dcp.h"

namespace duduvavi::fuzz {

using Frame = std::vector<std::uint8_t>;

[[nodiscard]] std::deque<Frame> split_frames(std::span<const std::uint8_t> input);

// What a receive returns once every frame of the input was handed out. An error ends the
// operation at once, where a quiet link would keep it waiting out its window.
inline constexpr const char* kInputUsedUp = "The fuzz input is used up";

// Hands out the frames one by one, each in an allocation of exactly its size.
class InputReceiver final : public FrameReceiver {
  public:
    explicit InputReceiver(std::deque<Frame> frames) : frames_(std::move(frames)) {}

    Result<std::optional<std::span<const std::uint8_t>>> receive(
        Clock::time_point deadline) override;

  private:
    std::deque<Frame> frames_;
    Frame current_;
};

// Takes what the handler sends and drops it.
class DroppingSender final : public FrameSender {
  public:
    Status send(std::span<const std::uint8_t> frame) override;
};

// A handler with the handler xid of set_target.h that receives the frames of `input`.
[[nodiscard]] Dcphandler handler_on_input(std::span<const std::uint8_t> input);

// Hands out the datagrams one by one; fails once they are used up, so that the read ends.
class InputDatagrams final : public DatagramChannel {
  public:
    explicit InputDatagrams(std::deque<Frame> datagrams) : datagrams_(std::move(datagrams)) {}

    Status send(std::span<const std::uint8_t>) override { return Done{}; }

    Result<std::optional<std::span<const std::uint8_t>>> receive(Clock::time_point) override {
        if (datagrams_.empty()) {
            return Error{kInputUsedUp};
        }
        current_ = std::move(datagrams_.front());
        datagrams_.pop_front();
        return std::optional{std::span<const std::uint8_t>(current_)};
    }

  private:
    std::deque<Frame> datagrams_;
    Frame current_;
};

}  // namespace duduvavi::fuzz
