#pragma once

// One Read Implicit call over a datagram channel to a device: sent again while the device is
// silent, ended by its first answer.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "datagram_channel.h"
#include "pnio_read.h"

namespace duduvavi {

// How a call is repeated while the device is silent: the same request (same activity and
// sequence number) every `interval`, at most `sends` times.
struct Retransmission {
    Clock::duration interval = std::chrono::seconds(1);
    int sends = 4;
};

// The record the device sent, or why it sent none (a refusal or an answer that holds none).
using RecordOrFailure = std::variant<std::vector<std::uint8_t>, rpc::ReadFailure>;

// Ends with an Error when the channel fails or the device stays silent ("No response
// received"), at `deadline` at the latest.
[[nodiscard]] Result<RecordOrFailure> read_implicit(DatagramChannel& channel,
                                                    const rpc::ReadCall& call,
                                                    Clock::time_point deadline,
                                                    const Retransmission& retransmission);

// A UDP channel on the interface to the Read Implicit port of the device at `ip`; "Invalid IP
// address" for a text that is no unicast address a device can hold.
[[nodiscard]] Result<std::unique_ptr<DatagramChannel>> open_read_channel(
    const std::string& interface_name, const std::string& ip);

// A random (version 4) UUID for a new activity.
[[nodiscard]] rpc::Uuid new_activity();

}  // namespace duduvavi
