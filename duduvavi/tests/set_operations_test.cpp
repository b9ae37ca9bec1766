/*
 * Covers the two single-block operations, set_name_of_station and set_ip_configuration. Each sends
 * one request and then reads frames until the addressed device answers with the request's xid or
 * two seconds have passed. The device's error number comes back as a "Code NN" text in a
 * successful result, even when it is a refusal. An empty text stands for no answer, and a failed
 * result for a destination that cannot be converted.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "dcp.h"
#include "frames.h"
#include "memory_channel.h"

using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t kXid = 0x5E700000;
constexpr const char* kDevice = "02:00:00:00:bb:01";

// A device at bb:01 that answers every request with `answer` after the frames in `before`.
std::shared_ptr<MemoryLink> device_answering(Bytes answer, std::vector<Bytes> before = {}) {
    auto link = std::make_shared<MemoryLink>();
    // The frames are captured by value because the link keeps this function after device_answering
    // has returned. Each send replaces whatever was left unread.
    link->on_send = [answer, before](const Bytes&, MemoryLink& l) {
        l.incoming.assign(before.begin(), before.end());
        l.incoming.push_back(answer);
    };
    return link;
}

}  // namespace

TEST(SetNameOfStation, SendsTheNameAndReturnsTheDevicesVerdict) {
    auto link = device_answering(set_response(mac_bytes(1), kXid + 1, control_block(2, 2, 0)));
    auto handler = handler_on(link, kXid);
    // The length is given because the text starts with NUL bytes. They are dropped before sending:
    // the 00 01 in front of the name in the frame is the block's qualifier, not part of the text.
    auto result = handler.set_name_of_station(kDevice, std::string("\0\0plc-1", 7));
    ASSERT_TRUE(result);
    EXPECT_EQ(result.value(), "Code 00: Set successful");
    ASSERT_EQ(link->sent.size(), 1u);
    EXPECT_EQ(link->sent[0],
              bytes({0x02, 0x00, 0x00, 0x00, 0xBB, 0x01, 0x02, 0x00, 0x00, 0x00, 0xAA, 0x01, 0x88,
                     0x92, 0xFE, 0xFD, 0x04, 0x00, 0x5E, 0x70, 0x00, 0x01, 0x00, 0x07, 0x00, 0x0C,
                     0x02, 0x02, 0x00, 0x07, 0x00, 0x01, 0x70, 0x6C, 0x63, 0x2D, 0x31, 0x00}));
}

TEST(SetIpConfiguration, SendsTheAddressesAndReturnsTheDevicesVerdict) {
    // Error 3 is the device's refusal. The result still holds a value, so a caller has to read the
    // text to learn whether the setting was made.
    auto link = device_answering(set_response(mac_bytes(1), kXid + 1, control_block(1, 2, 3)));
    auto handler = handler_on(link, kXid);
    auto result =
        handler.set_ip_configuration(kDevice, "192.168.0.10", "255.255.255.0", "192.168.0.1");
    ASSERT_TRUE(result);
    EXPECT_EQ(result.value(), "Code 03: Suboption not set");
    ASSERT_EQ(link->sent.size(), 1u);
    // The comparison starts after the Ethernet header. The block value is 2 qualifier bytes and
    // three addresses of 4, which makes 14; with the block header the data length is 18, or 0x12.
    // The length is even, so no padding follows, and the frame has 14 + 12 + 18 = 44 bytes.
    EXPECT_EQ(Bytes(link->sent[0].begin() + 14, link->sent[0].end()),
              bytes({0xFE, 0xFD, 0x04, 0x00, 0x5E, 0x70, 0x00, 0x01, 0x00, 0x07,
                     0x00, 0x12, 0x01, 0x02, 0x00, 0x0E, 0x00, 0x01, 0xC0, 0xA8,
                     0x00, 0x0A, 0xFF, 0xFF, 0xFF, 0x00, 0xC0, 0xA8, 0x00, 0x01}));
    EXPECT_EQ(link->sent[0].size(), 44u);
}

TEST(SetOperations, RefuseBadArgumentsWithoutSending) {
    auto link = std::make_shared<MemoryLink>();
    auto handler = handler_on(link, kXid);
    // Name and address are checked before the destination is converted, so these calls give a text
    // although the MAC is bad as well. With a valid name, as in the last call, the bad MAC is
    // reached and the result is an error.
    EXPECT_EQ(handler.set_name_of_station("not a mac", "Plc").value(), "Invalid name");
    EXPECT_EQ(handler.set_ip_configuration("not a mac", "1.2.3", "255.0.0.0", "0.0.0.0").value(),
              "Invalid IP address format");
    EXPECT_TRUE(link->sent.empty());
    EXPECT_FALSE(handler.set_name_of_station("not a mac", "plc"));
}

TEST(SetOperations, WaitPastOtherFramesForTheDevicesOwnAnswer) {
    // The device's own answer carries error 5 while the other set responses report success. Taking
    // one of those by mistake would give "Code 00".
    auto own = set_response(mac_bytes(1), kXid + 1, control_block(2, 2, 5));
    auto link = device_answering(
        own, {identify_response(mac_bytes(1), kXid + 1, kThreeBlocks),
              set_response(mac_bytes(9), kXid + 1, control_block(2, 2, 0)),  // another station
              set_response(mac_bytes(1), kXid + 7, control_block(2, 2, 0)),  // another request
              dcp_frame(kOwnMacBytes, 0xFEFD, 4, 0, kXid + 1, 0, {})});
    auto handler = handler_on(link, kXid);
    EXPECT_EQ(handler.set_name_of_station(kDevice, "plc").value(),
              "Code 05: SET not possible by local reasons");
}

TEST(SetOperations, GiveTheEmptyTextWhenNoAnswerComes) {
    // The only answer comes from another station, so the handler has read a frame and must still
    // wait out its window. Unlike the combined operation, this one returns an empty text and not
    // "No response received".
    auto link = device_answering(set_response(mac_bytes(9), kXid + 1, control_block(2, 2, 0)));
    auto handler = handler_on(link, kXid);
    auto start = std::chrono::steady_clock::now();
    auto result = handler.set_ip_configuration(kDevice, "10.0.0.1", "255.0.0.0", "0.0.0.0");
    auto elapsed = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(result);
    EXPECT_EQ(result.value(), "");
    EXPECT_GE(elapsed, 2s);
    EXPECT_LT(elapsed, 3s);
}
