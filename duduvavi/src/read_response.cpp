/*
 * Receives one frame and sorts it into a Set result, a device or Ignored. Only a failing receiver
 * gives an Error; silence until the deadline, an unparsable frame and another peer's answer are
 * all Ignored.
 */
#include "dcp.h"
#include "device_blocks.h"
#include "protocol.h"

namespace duduvavi {

Result<DCPResponse> Dcphandler::read_response(bool expect_set, Clock::time_point deadline,
                                              std::optional<ExpectedPeer> peer) {
    auto received = receiver_->receive(deadline);
    if (!received) {
        return received.error();
    }
    if (!received.value()) {
        return DCPResponse{Ignored{}};
    }
    auto response = parse_response_frame(*received.value());
    if (!response || (peer && !is_answer_of(*response, *peer))) {
        return DCPResponse{Ignored{}};
    }
    const auto& payload = response->packet.payload;
    // The size test guarantees that the BlockError byte exists. A payload that is shorter or does
    // not start with a Control block goes on to decode_device.
    if (expect_set && payload.size() > protocol::kControlBlockErrorOffset &&
        payload[0] == protocol::option::kControl) {
        return DCPResponse{SetResult{set_result_text(payload[protocol::kControlBlockErrorOffset])}};
    }
    if (auto device = decode_device(response->header, response->packet)) {
        return DCPResponse{std::move(*device)};
    }
    return DCPResponse{Ignored{}};
}

}  // namespace duduvavi
