/*
 * Runs the network scan against an in-memory link and checks which frames count as devices, how
 * long it listens and how a receive error ends it.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "dcp.h"
#include "frames.h"
#include "memory_channel.h"

using namespace std::chrono_literals;

TEST(IdentifyAll, ListsEveryAnswerOfTheWindowInArrivalOrder) {
    auto link = std::make_shared<MemoryLink>();
    link->on_send = [](const Bytes& request, MemoryLink& l) {
        auto a = identify_response(mac_bytes(0xA), 1, kThreeBlocks);
        auto b = identify_response(mac_bytes(0xB), 1, kThreeBlocks);
        // Four of the seven frames are listed. Our own request, the frame of EtherType 0x0800 and
        // the answer cut to 30 bytes, only 4 of them data, are skipped. A repeated answer is not
        // merged, and the Set answer with Xid 9 counts too, so the scan filters on neither Xid nor
        // service.
        l.incoming = {request,  // the link shows us our own request
                      b,
                      concat({kOwnMacBytes, mac_bytes(0xC), bytes({0x08, 0x00}), Bytes(40, 0)}),
                      a,
                      Bytes(b.begin(), b.begin() + 30),
                      set_response(mac_bytes(0xD), 9, control_block(2, 2, 0)),
                      b};
    };
    auto handler = handler_on(link, 0);
    auto start = std::chrono::steady_clock::now();
    auto devices = handler.identify_all();
    auto elapsed = std::chrono::steady_clock::now() - start;

    ASSERT_TRUE(devices);
    std::vector<std::string> macs;
    for (const auto& device : devices.value()) {
        macs.push_back(device.mac);
    }
    EXPECT_EQ(macs, (std::vector<std::string>{"02:00:00:00:bb:0b", "02:00:00:00:bb:0a",
                                              "02:00:00:00:bb:0d", "02:00:00:00:bb:0b"}));
    // The scan keeps the two BlockInfo bytes in front of the name, hence 7 bytes for "io-12".
    EXPECT_EQ(devices.value()[1].name_of_station, std::string("\0\0io-12", 7));
    EXPECT_GE(elapsed, 2s);
    EXPECT_LT(elapsed, 3s);
}

TEST(IdentifyAll, EndsAtOnceOnAFatalError) {
    auto link = std::make_shared<MemoryLink>();
    link->receive_error = "Receive failed: device went away";
    auto handler = handler_on(link, 0);
    auto devices = handler.identify_all();
    ASSERT_FALSE(devices);
    EXPECT_EQ(devices.error().message, "Receive failed: device went away");
    // The request had gone out before the first receive failed, and it is not repeated.
    EXPECT_EQ(link->sent.size(), 1u);
}
