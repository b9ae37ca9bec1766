/*
 * Checks the bytes that send_request hands to the link and the cases in which it sends nothing.
 * Each test builds a handler on a memory link with a chosen xid, calls send_request and inspects
 * the list of sent frames. The xid on the wire is the handler's plus one, and sending leaves the
 * handler's own xid as it was.
 */
#include <gtest/gtest.h>

#include "dcp.h"
#include "memory_channel.h"

TEST(SendRequest, WritesTheIdentifyAllFrame) {
    auto link = std::make_shared<MemoryLink>();
    auto handler = handler_on(link, 0x11223343);
    ASSERT_TRUE(
        handler.send_request("01:0e:cf:00:00:00", 0xFEFE, 5, 0xFF, 0xFF, std::nullopt, 128));
    ASSERT_EQ(link->sent.size(), 1u);
    // After the 14 bytes of Ethernet header come frame ID FE FE, service 05, type 00 and xid 11 22
    // 33 44, one above the handler's. 00 80 is the last argument, 128. Without a value the block
    // is its four header bytes alone, so the data length is 4 and the block length 0.
    EXPECT_EQ(link->sent[0], bytes({0x01, 0x0E, 0xCF, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,
                                    0xAA, 0x01, 0x88, 0x92, 0xFE, 0xFE, 0x05, 0x00, 0x11, 0x22,
                                    0x33, 0x44, 0x00, 0x80, 0x00, 0x04, 0xFF, 0xFF, 0x00, 0x00}));
}

TEST(SendRequest, EveryRequestOfAHandlerCarriesItsXidPlusOne) {
    auto link = std::make_shared<MemoryLink>();
    // The highest xid shows the wrap: 0xFFFFFFFF plus one is 0 in 32 bits. Both requests must
    // carry that same 0.
    auto handler = handler_on(link, 0xFFFFFFFF);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(
            handler.send_request("02:00:00:00:bb:01", 0xFEFD, 4, 2, 2, bytes({0, 1, 'a'}), 7));
    }
    for (const auto& frame : link->sent) {
        EXPECT_EQ(Bytes(frame.begin() + 18, frame.begin() + 22), bytes({0, 0, 0, 0}));
        // Block length 3 without the padding, data length 8 with it.
        EXPECT_EQ(Bytes(frame.begin() + 24, frame.end()),
                  bytes({0x00, 0x08, 0x02, 0x02, 0x00, 0x03, 0x00, 0x01, 'a', 0x00}));
    }
    EXPECT_EQ(handler.xid(), 0xFFFFFFFFu);
}

TEST(SendRequest, ConvertsTheDestinationText) {
    struct Case {
        const char* destination;
        bool sent;
    };
    // White space around the text and upper-case digits are accepted, and a seventh group is left
    // out of the frame. Five groups are too few for an address.
    const Case cases[] = {
        {"02:00:00:00:BB:01", true},    {"  02:00:00:00:bb:01\t", true},
        {"02:00:00:00:bb:01:ff", true}, {"02:00:00:00:bb", false},
        {"02-00-00-00-bb-01", false},   {"", false},
    };
    for (const auto& c : cases) {
        auto link = std::make_shared<MemoryLink>();
        auto handler = handler_on(link, 0);
        auto status = handler.send_request(c.destination, 0xFEFD, 4, 2, 2, std::nullopt, 7);
        EXPECT_EQ(status.ok(), c.sent) << c.destination;
        ASSERT_EQ(link->sent.size(), c.sent ? 1u : 0u) << c.destination;
        if (c.sent) {
            EXPECT_EQ(Bytes(link->sent[0].begin(), link->sent[0].begin() + 6),
                      bytes({0x02, 0x00, 0x00, 0x00, 0xBB, 0x01}));
        }
    }
}

TEST(SendRequest, ReportsWhatCannotBeSent) {
    auto link = std::make_shared<MemoryLink>();
    link->send_error = "Send failed: message too long";
    auto handler = handler_on(link, 0);
    auto refused = handler.send_request("02:00:00:00:bb:01", 0xFEFD, 4, 2, 2, std::nullopt, 7);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Send failed: message too long");

    link->send_error.reset();
    // 65536 is one more than a two-byte length field can hold. The link's error was cleared first,
    // so this failure can only come from the handler itself.
    EXPECT_FALSE(handler.send_request("02:00:00:00:bb:01", 0xFEFD, 4, 2, 2, Bytes(65536), 7));
    EXPECT_TRUE(link->sent.empty());

    // A bad address of its own does not stop the handler from being built. It shows up as a failed
    // send, with nothing reaching the link.
    auto bad_own_mac = duduvavi::Dcphandler("not a mac", std::make_unique<MemorySender>(link),
                                            std::make_unique<MemoryReceiver>(link), 0);
    EXPECT_FALSE(bad_own_mac.send_request("02:00:00:00:bb:01", 0xFEFD, 4, 2, 2, std::nullopt, 7));
    EXPECT_TRUE(link->sent.empty());
}
