#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "frame_channel.h"
#include "result.h"

namespace duduvavi {

// Exchanges UDP datagrams with one peer (an address and port fixed when the channel opens).
class DatagramChannel {
  public:
    virtual ~DatagramChannel() = default;
    virtual Status send(std::span<const std::uint8_t> datagram) = 0;
    // The next datagram from the peer, or nothing when `deadline` passes first. The bytes stay
    // valid until the next call.
    virtual Result<std::optional<std::span<const std::uint8_t>>> receive(
        Clock::time_point deadline) = 0;
};

}  // namespace duduvavi
