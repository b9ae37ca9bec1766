/*
 * Reads I&M records one call at a time, each decoded into the same Identification. I&M0 has to
 * come first, because its im_supported bits decide which further records are requested. The first
 * failed call ends the reading, and what was decoded before it is not returned. All calls share
 * one deadline.
 */
#include "read_identification.h"

namespace duduvavi {
namespace {

// The order matters: entry i belongs to the bit kImSupportedBit1 << i.
constexpr std::uint16_t kImIndexes[] = {rpc::record_index::kIm1, rpc::record_index::kIm2,
                                        rpc::record_index::kIm3};

// One call; its record decoded into `into`, a refusal as an Error.
Status read_record(DatagramChannel& channel, const rpc::ReadCall& call, Clock::time_point deadline,
                   const Retransmission& retransmission, Identification& into) {
    auto answer = read_implicit(channel, call, deadline, retransmission);
    if (!answer) {
        return answer.error();
    }
    if (auto* failure = std::get_if<rpc::ReadFailure>(&answer.value())) {
        return Error{std::move(failure->reason)};
    }
    return decode_im_record(call.index, std::get<std::vector<std::uint8_t>>(answer.value()), into);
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
        // The sequence number counts calls made, not records: with I&M1 and I&M3 supported but not
        // I&M2, they are calls 1 and 2.
        call = {activity, call.sequence + 1, kImIndexes[i]};
        if (auto status = read_record(channel, call, deadline, retransmission, identification);
            !status) {
            return status.error();
        }
    }
    return identification;
}

}  // namespace duduvavi
