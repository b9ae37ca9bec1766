/*
 * Runs the watch as a loop of scans: send an Identify request, collect the answers for one window,
 * pass them to the watch state, then listen on until the next scan is due. Both waits use the same
 * listen step, which reports Hellos as they arrive and keeps answers only when given a list. A
 * failed send or receive ends the watch with that error.
 */
#include <algorithm>

#include "collection_window.h"
#include "dcp.h"
#include "device_blocks.h"
#include "hello_frame.h"
#include "protocol.h"
#include "watch_state.h"

namespace duduvavi {
namespace {

// How long a wait for frames goes on before looking at the stop flag again.
constexpr std::chrono::milliseconds kStopCheck{100};

}  // namespace

Status Dcphandler::watch(std::chrono::seconds interval, const std::atomic<bool>& stop,
                         const std::function<void(const WatchEvent&)>& report) {
    using namespace protocol;
    WatchState state;
    while (!stop) {
        ++xid_;  // each scan its own Xid, so that late answers to the last one are not counted
        // Taken before the request goes out, so the interval runs from scan start to scan start.
        // If it is shorter than the window, the second listen returns at once.
        auto scan_start = Clock::now();
        auto sent =
            send_request(kIdentifyMulticast, frame_id::kIdentifyRequest, service_id::kIdentify,
                         option::kAll, suboption::kAll, std::nullopt, response_delay::kIdentify);
        if (!sent) {
            return sent;
        }
        CollectionWindow window;
        std::vector<Device> answers;
        if (auto listened = listen(window.end(), stop, state, report, &answers); !listened) {
            return listened;
        }
        // A window cut short by the stop flag must not count as a scan, or devices that had no
        // time to answer would be counted as missing.
        if (stop) {
            break;
        }
        for (const auto& event : state.on_scan(std::move(answers))) {
            report(event);
        }
        if (auto listened = listen(scan_start + interval, stop, state, report, nullptr);
            !listened) {
            return listened;
        }
    }
    return Done{};
}

Status Dcphandler::listen(Clock::time_point until, const std::atomic<bool>& stop, WatchState& state,
                          const std::function<void(const WatchEvent&)>& report,
                          std::vector<Device>* answers) {
    while (!stop && Clock::now() < until) {
        // Waits in short slices, so a stop is noticed within about kStopCheck even when no frame
        // comes.
        auto received = receiver_->receive(std::min(until, Clock::now() + kStopCheck));
        if (!received) {
            return received.error();
        }
        if (!received.value()) {
            continue;
        }
        auto frame = *received.value();
        if (auto announced = parse_hello_frame(frame)) {
            if (auto event = state.on_hello(std::move(*announced))) {
                report(*event);
            }
            continue;
        }
        // Between scans answers are dropped, but the frames are still read so that Hellos get
        // through.
        if (answers == nullptr) {
            continue;
        }
        auto response = parse_response_frame(frame);
        if (response && response->packet.service_id == protocol::service_id::kIdentify &&
            response->packet.xid == request_xid()) {
            if (auto device = decode_device(response->header, response->packet)) {
                answers->push_back(std::move(*device));
            }
        }
    }
    return Done{};
}

}  // namespace duduvavi
