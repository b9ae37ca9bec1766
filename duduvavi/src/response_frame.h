#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "dcppaket.h"
#include "ethernet_frame.h"

namespace duduvavi {

// A received frame that is a DCP response: its Ethernet header and its DCP PDU.
struct ResponseFrame {
    EthernetHeader header;
    DCPPacket packet;
};

// The station a Set was sent to and the Xid of that request: only its answer counts.
struct ExpectedPeer {
    MacAddress mac;
    std::uint32_t xid;
};

// Nothing unless the frame holds both headers, carries the DCP EtherType and is a response;
// with `not_supported_too`, also a response saying the request is not supported.
[[nodiscard]] std::optional<ResponseFrame> parse_response_frame(
    std::span<const std::uint8_t> frame, bool not_supported_too = false);

[[nodiscard]] bool is_not_supported(const ResponseFrame& response);

[[nodiscard]] bool is_answer_of(const ResponseFrame& response, const ExpectedPeer& peer);

}  // namespace duduvavi
