#pragma once

// The fuzz targets' bodies: each takes one fuzz input, runs it through a decoder that sees
// network bytes and aborts when the decoder breaks one of its promises. A libFuzzer entry calls
// them in the fuzz build; the corpus replay test calls them in the normal and sanitizer builds.

#include <cstdint>
#include <span>

namespace duduvavi::fuzz {

// The input is the DCP PDU of a frame, from its header on.
void packet_parse(std::span<const std::uint8_t> input);

// The input is DCP data, from the first block on.
void block_parse(std::span<const std::uint8_t> input);

// The input is one whole Ethernet frame, read without a peer, while waiting for a Set answer,
// and while waiting for the Set answer of the device in set_target.h.
void read_response(std::span<const std::uint8_t> input);

// The input is the frames that answer one Identify All, each behind its length (input_channel.h).
void identify_all(std::span<const std::uint8_t> input);

// The input is the frames that answer one combined name and IP Set to the device in
// set_target.h, each behind its length (input_channel.h).
void set_answer_walk(std::span<const std::uint8_t> input);

// The input is the frames that answer one Get to the device in set_target.h, each behind its
// length (input_channel.h); every frame is also decoded as a Get answer on its own.
void get_answer(std::span<const std::uint8_t> input);

// The input is the UDP datagrams that answer one identification read (Read Implicit of I&M0 to
// I&M3) in the activity of rpc_target.h, each behind its length (input_channel.h); every
// datagram is also decoded on its own as the answer to each call of the read.
void read_identification(std::span<const std::uint8_t> input);

// The input is the UDP datagrams that answer one topology read (PDRealData, then port by port)
// in the topology activity of rpc_target.h, each behind its length (input_channel.h); every
// datagram is also decoded on its own as port data.
void read_topology(std::span<const std::uint8_t> input);

}  // namespace duduvavi::fuzz
