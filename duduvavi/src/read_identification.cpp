#include "read_identification.h"

#include <algorithm>

#include "pnio_read.h"

namespace duduvavi {
namespace {

constexpr std::uint16_t kImIndexes[] = {rpc::record_index::kIm1, rpc::record_index::kIm2,
                                        rpc::record_index::kIm3};

// One call: sent again on silence, ended by its first answer.
Status read_record(DatagramChannel& channel, const rpc::ReadCall& call, Clock::time_point deadline,
                   const Retransmission& retransmission, Identification& into) {
    const auto request = rpc::encode_read_request(call);
    for (int sent = 0; sent < retransmission.sends && Clock::now() < deadline; ++sent) {
        if (auto status = channel.send(request); !status) {
            return status;
        }
        const auto resend_at = std::min(deadline, Clock::now() + retransmission.interval);
        while (true) {
            auto received = channel.receive(resend_at);
            if (!received) {
                return received.error();
            }
            if (!received.value()) {
                break;
            }
            auto answer = rpc::decode_read_answer(*received.value(), call);
            if (auto* failure = std::get_if<rpc::ReadFailure>(&answer)) {
                return Error{std::move(failure->reason)};
            }
            if (auto* record = std::get_if<rpc::RecordData>(&answer)) {
                return decode_im_record(call.index, record->bytes, into);
            }
        }
    }
    return Error{"No response received"};
}

}  // namespace

Result<Identification> read_identification(DatagramChannel& channel, const rpc::Uuid& activity,
                                           Clock::time_point deadline,
                                           Retransmission retransmission) {
    Identification identification;
    rpc::ReadCall call{activity, 0, rpc::record_index::kIm0};
    if (auto status = read_record(channel, call, deadline, retransmission, identification);
        !status) {
        return status.error();
    }
    for (std::size_t i = 0; i < std::size(kImIndexes); ++i) {
        if ((identification.im_supported & (rpc::kImSupportedBit1 << i)) == 0) {
            continue;
        }
        call = {activity, call.sequence + 1, kImIndexes[i]};
        if (auto status = read_record(channel, call, deadline, retransmission, identification);
            !status) {
            return status.error();
        }
    }
    return identification;
}

}  // namespace duduvavi
