/*
 * Cuts a fuzz input into length-prefixed frames and builds a handler whose receiver hands them out
 * in order, without waiting for a deadline.
 */
#include "input_channel.h"

#include <algorithm>
#include <memory>

#include "byte_reader.h"
#include "set_target.h"

namespace duduvavi::fuzz {

std::deque<Frame> split_frames(std::span<const std::uint8_t> input) {
    std::deque<Frame> frames;
    ByteReader reader(input);
    while (auto length = reader.read_u16be()) {
        // With a length of 16 and 5 bytes left, this reads 5, so the read never asks for more than
        // there is.
        auto frame = reader.read_bytes(std::min<std::size_t>(*length, reader.remaining()));
        frames.emplace_back(frame->begin(), frame->end());
    }
    return frames;
}

Result<std::optional<std::span<const std::uint8_t>>> InputReceiver::receive(Clock::time_point) {
    if (frames_.empty()) {
        return Error{kInputUsedUp};
    }
    // The returned span points into current_, so it holds until the next receive.
    current_ = std::move(frames_.front());
    frames_.pop_front();
    return std::optional{std::span<const std::uint8_t>(current_)};
}

Status DroppingSender::send(std::span<const std::uint8_t>) {
    return Done{};
}

Dcphandler handler_on_input(std::span<const std::uint8_t> input) {
    return Dcphandler(kOwnMac, std::make_unique<DroppingSender>(),
                      std::make_unique<InputReceiver>(split_frames(input)), kHandlerXid);
}

}  // namespace duduvavi::fuzz
