/*
 * Reads one frame three times, each with a new handler: without expecting a Set answer, expecting
 * one, and expecting one from a given peer. Each response is checked against the frame's own
 * bytes, then the three are compared, because the two settings may only change whether an answer
 * counts, not what it says.
 */
#include <algorithm>
#include <memory>
#include <vector>

#include "bodies.h"
#include "field_at.h"
#include "input_channel.h"
#include "protocol.h"
#include "require.h"
#include "set_target.h"
#include "unicode_text.h"
#include "utils.h"

namespace duduvavi::fuzz {
namespace {

constexpr std::size_t kSourceOffset = 6;
constexpr std::size_t kXidOffset = protocol::kEthernetHeaderSize + 4;

struct Reading {
    bool expect_set;
    std::optional<ExpectedPeer> peer;
};

void check_device(const Device& device, std::span<const std::uint8_t> frame) {
    require(device.mac == colon_hex_tostring(frame.subspan(kSourceOffset, protocol::kMacSize)),
            "a device's MAC is the frame's source");
    require(is_valid_utf8(device.name_of_station) && is_valid_utf8(device.family),
            "a device's texts are UTF-8");
    // Either all three are empty or none is; an address without a mask breaks this.
    require(
        device.ip.empty() == device.netmask.empty() && device.ip.empty() == device.gateway.empty(),
        "address, mask and gateway come together");
}

void check_response(const DCPResponse& response, const Reading& reading,
                    std::span<const std::uint8_t> frame) {
    // An ignored frame may have any size and content, so nothing more is asked of it.
    if (std::holds_alternative<Ignored>(response)) {
        return;
    }
    // Has to come before the peer check, which reads the source and xid at fixed offsets without
    // testing the size.
    require(frame.size() >= protocol::kEthernetHeaderSize + protocol::kDcpHeaderSize,
            "only a frame with both headers is an answer");
    if (reading.peer) {
        require(std::ranges::equal(frame.subspan(kSourceOffset, protocol::kMacSize),
                                   reading.peer->mac) &&
                    u32_at(frame, kXidOffset) == reading.peer->xid,
                "with a peer, only the peer's answer counts");
    }
    if (const auto* result = std::get_if<SetResult>(&response)) {
        require(reading.expect_set, "a Set result only while waiting for one");
        require(!result->text.empty(), "a Set result has a text");
    } else {
        check_device(std::get<Device>(response), frame);
    }
}

}  // namespace

void read_response(std::span<const std::uint8_t> input) {
    // The comparisons at the end pick the responses by position, so this order matters.
    const Reading readings[] = {
        {false, std::nullopt},
        {true, std::nullopt},
        {true, ExpectedPeer{kDeviceMacBytes, kAnswerXid}},
    };
    std::vector<DCPResponse> responses;
    for (const auto& reading : readings) {
        // Each reading gets its own copy of the frame, since the receiver gives a frame out once.
        std::deque<Frame> frames{Frame(input.begin(), input.end())};
        Dcphandler handler(kOwnMac, std::make_unique<DroppingSender>(),
                           std::make_unique<InputReceiver>(std::move(frames)), kHandlerXid);
        auto response = handler.read_response(reading.expect_set, Clock::now(), reading.peer);
        require(response.ok(), "a received frame is never a fatal error");
        check_response(response.value(), reading, input);
        responses.push_back(std::move(response).value());
    }
    const auto& plain = responses[0];
    const auto& waiting = responses[1];
    const auto& from_peer = responses[2];
    // If the plain reading finds a device, the waiting one must find an equal device, unless it
    // reports a Set result.
    require(std::holds_alternative<SetResult>(waiting) || waiting == plain,
            "waiting for a Set answer changes nothing but Set answers");
    // A Set answer from another device may be a SetResult in waiting and Ignored here, but never a
    // different result.
    require(std::holds_alternative<Ignored>(from_peer) || from_peer == waiting,
            "a peer only filters");
}

}  // namespace duduvavi::fuzz
