// The watch on a link: Hellos from the recorded device stack and answers to its scans.

#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "dcp.h"
#include "hello_frame.h"
#include "memory_channel.h"
#include "recorded_device.h"
#include "watch_state.h"

using namespace std::string_literals;

namespace {

// Shorthand for the recordings used below: number 1 is the Hello, number 5 an Identify answer.
const Bytes& frame(std::size_t number) {
    return recorded_frame(number);
}

// What frame 1 decodes to. The s suffix keeps the two leading NUL bytes of the name; as a plain C
// string it would end at the first one and compare as empty.
const duduvavi::Device announced{.mac = "02:00:00:00:bb:01",
                                 .name_of_station = "\0\0rt-labs-dev"s,
                                 .ip = "192.168.0.50",
                                 .netmask = "255.255.255.0",
                                 .gateway = "192.168.0.1",
                                 .family = ""};

}  // namespace

TEST(Hello, TheRecordedHelloDecodesAndOtherFramesAreNoHello) {
    EXPECT_EQ(duduvavi::parse_hello_frame(frame(1)), announced);
    EXPECT_EQ(duduvavi::parse_hello_frame(frame(5)), std::nullopt);  // an Identify answer

    // Works on a copy, since the recording is shared. Byte 5 is the last of the destination MAC,
    // the first field of an Ethernet frame, so the content stays a Hello and the address alone
    // rules it out.
    auto to_another_address = frame(1);
    to_another_address[5] = 0x00;
    EXPECT_EQ(duduvavi::parse_hello_frame(to_another_address), std::nullopt);

    // Each proper prefix, from 0 bytes to one short of the whole frame, must give nothing rather
    // than a half-filled device.
    for (std::size_t length = 0; length < frame(1).size(); ++length) {
        Bytes cut(frame(1).begin(), frame(1).begin() + static_cast<std::ptrdiff_t>(length));
        EXPECT_EQ(duduvavi::parse_hello_frame(cut), std::nullopt) << length;
    }
}

TEST(Watch, AHelloIsReportedAtOnceAndTheScanFillsInTheFamily) {
    auto link = std::make_shared<MemoryLink>();
    const Bytes& answer = frame(5);
    std::atomic<bool> stop{false};
    link->incoming.push_back(frame(1));
    // The first scan is answered; the second ends the watch.
    link->on_send = [&](const Bytes&, MemoryLink& l) {
        // The frame being sent is already counted in sent here, so 1 means the first scan.
        if (l.sent.size() == 1) {
            l.incoming.push_back(answer);
        } else {
            stop = true;
        }
    };
    auto handler = handler_on(link, xid_of(answer) - 2);
    std::vector<duduvavi::WatchEvent> events;
    auto status = handler.watch(std::chrono::seconds(2), stop,
                                [&](const duduvavi::WatchEvent& e) { events.push_back(e); });
    ASSERT_TRUE(status.ok());
    // The Hello's device, then the scan's answer from it: the family alone is new, no event.
    ASSERT_EQ(events.size(), 1u);
    // The event holds the device as the Hello gave it, with the family still empty.
    EXPECT_EQ(events[0].kind, duduvavi::WatchEventKind::appeared);
    EXPECT_EQ(events[0].device, announced);
    EXPECT_EQ(link->sent.size(), 2u);
}

// The stop flag stays false throughout, so the channel's error is the one thing that can end this
// watch.
TEST(Watch, AFailingChannelEndsTheWatchWithItsError) {
    auto link = std::make_shared<MemoryLink>();
    link->receive_error = "gone";
    auto handler = handler_on(link, 0);
    std::atomic<bool> stop{false};
    auto status = handler.watch(std::chrono::seconds(2), stop, [](const duduvavi::WatchEvent&) {});
    ASSERT_FALSE(status.ok());
    EXPECT_EQ(status.error().message, "gone");
}
