/*
 * Waits for the response that comes from the expected station with the expected Xid and drops
 * other frames on the way. Silence until the deadline is an empty optional, while an Error means
 * that receiving itself failed.
 */
#include "dcp.h"

namespace duduvavi {

Result<std::optional<ResponseFrame>> Dcphandler::receive_answer(Clock::time_point deadline,
                                                                const ExpectedPeer& peer,
                                                                bool not_supported_too) {
    while (Clock::now() < deadline) {
        auto received = receiver_->receive(deadline);
        if (!received) {
            return received.error();
        }
        if (!received.value()) {
            // Receiving nothing decides nothing here: the loop condition checks the clock.
            continue;
        }
        auto response = parse_response_frame(*received.value(), not_supported_too);
        if (response && is_answer_of(*response, peer)) {
            return std::optional<ResponseFrame>(std::move(*response));
        }
    }
    return std::optional<ResponseFrame>();
}

}  // namespace duduvavi
