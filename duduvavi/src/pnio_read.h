#pragma once

// One Read Implicit call: the request datagram (RPC header, NDR header, IODReadReqHeader) and
// the decoding of an answer datagram down to its record data.

#include <cstdint>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "rpc_protocol.h"

namespace duduvavi::rpc {

// What identifies one call: its activity, its sequence number in the activity (also the read
// header's sequence number), and the record it reads, of API 0.
struct ReadCall {
    Uuid activity{};
    std::uint32_t sequence = 0;
    std::uint16_t index = 0;
    std::uint16_t slot = kSlot;
    std::uint16_t subslot = kSubslot;
};

// The request, little-endian, flagged idempotent.
[[nodiscard]] std::vector<std::uint8_t> encode_read_request(const ReadCall& call);

// A datagram that is not an answer to the call (another activity or sequence number, not a
// response, not connectionless RPC at all).
struct Unrelated {
    bool operator==(const Unrelated&) const = default;
};

// The record data the device sent, inside the datagram.
struct RecordData {
    std::span<const std::uint8_t> bytes;
};

// The answer to the call, but not a record: why, as a verdict's reason.
struct ReadFailure {
    std::string reason;
    bool operator==(const ReadFailure&) const = default;
};

using ReadAnswer = std::variant<Unrelated, RecordData, ReadFailure>;

// Decodes one received datagram against the call, in either byte order.
[[nodiscard]] ReadAnswer decode_read_answer(std::span<const std::uint8_t> datagram,
                                            const ReadCall& call);

// The text of a PNIO status: "PNIO error status: error code 0xDE, error decode 0x80, error
// code 1 0xB0, error code 2 0x0A".
[[nodiscard]] std::string pnio_status_text(std::span<const std::uint8_t, kPnioStatusSize> status);

}  // namespace duduvavi::rpc
