/*
 * Sends an encoded request and waits for its answer, sending the same bytes again whenever an
 * interval passes without one. With the default four sends a second apart, requests leave at about
 * 0, 1, 2 and 3 seconds and the call gives up at 4, or sooner at the deadline.
 */
#include "read_implicit.h"

#include <algorithm>

namespace duduvavi {

Result<RecordOrFailure> read_implicit(DatagramChannel& channel, const rpc::ReadCall& call,
                                      Clock::time_point deadline,
                                      const Retransmission& retransmission) {
    const auto request = rpc::encode_read_request(call);
    for (int sent = 0; sent < retransmission.sends && Clock::now() < deadline; ++sent) {
        if (auto status = channel.send(request); !status) {
            return status.error();
        }
        const auto resend_at = std::min(deadline, Clock::now() + retransmission.interval);
        while (true) {
            auto received = channel.receive(resend_at);
            if (!received) {
                return received.error();
            }
            // Nothing arrived by resend_at. Unrelated datagrams keep the loop going without moving
            // that time, so they cannot delay the next send.
            if (!received.value()) {
                break;
            }
            auto answer = rpc::decode_read_answer(*received.value(), call);
            if (auto* failure = std::get_if<rpc::ReadFailure>(&answer)) {
                return RecordOrFailure{std::move(*failure)};
            }
            if (auto* record = std::get_if<rpc::RecordData>(&answer)) {
                // Copied because the record only points into the received datagram.
                return RecordOrFailure{
                    std::vector<std::uint8_t>(record->bytes.begin(), record->bytes.end())};
            }
        }
    }
    return Error{"No response received"};
}

}  // namespace duduvavi
