/*
 * Drives set_name_and_ip_configuration against a scripted link, from the argument checks through
 * the single request to the verdict text. The link queues its frames when the request goes out,
 * and the handler passes over those that are not the device's answer until one fits or the
 * two-second window ends. Bad arguments, refusals by the device and silence all come back as
 * verdict texts in a successful result.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "dcp.h"
#include "frames.h"
#include "memory_channel.h"

using namespace std::chrono_literals;

namespace {

constexpr std::uint32_t kXid = 0x5E700002;
constexpr const char* kDevice = "02:00:00:00:bb:01";

// The answer must come from the station that kDevice names and carry the xid of the request, which
// is one above the handler's.
Bytes answer(const Bytes& data) {
    return set_response(mac_bytes(1), kXid + 1, data);
}

// Runs one set operation with fixed valid arguments and returns its verdict. The frames become
// readable only after the send, in the order given; a failed result is reported here and returned
// as an empty text.
std::string set_both(std::vector<Bytes> frames) {
    auto link = std::make_shared<MemoryLink>();
    link->on_send = [frames](const Bytes&, MemoryLink& l) {
        l.incoming.assign(frames.begin(), frames.end());
    };
    auto handler = handler_on(link, kXid);
    auto verdict = handler.set_name_and_ip_configuration(kDevice, "plc-1", "192.168.0.10",
                                                         "255.255.255.0", "192.168.0.1");
    EXPECT_TRUE(verdict);
    return verdict.ok() ? verdict.value() : "";
}

}  // namespace

TEST(SetNameAndIpConfiguration, SendsBothBlocksInOneRequest) {
    auto link = std::make_shared<MemoryLink>();
    link->on_send = [](const Bytes&, MemoryLink& l) {
        l.incoming = {answer(concat({control_block(2, 2, 0), control_block(1, 2, 0)}))};
    };
    auto handler = handler_on(link, kXid);
    // The blanks and upper-case digits in the destination must not keep the handler from
    // recognising the answer, which holds the address as bytes.
    auto verdict = handler.set_name_and_ip_configuration(
        " 02:00:00:00:BB:01 ", "plc-1", "192.168.0.10", "255.255.255.0", "192.168.0.1");
    EXPECT_EQ(verdict.value(), "Set successful");
    ASSERT_EQ(link->sent.size(), 1u);
    // The name block takes 4 + 7 bytes and one of padding, the address block 4 + 14, so the data
    // length is 12 + 18 = 30, or 0x1E. With 14 bytes of Ethernet header and 12 of DCP header the
    // frame is 56 bytes long. Each block length includes the two qualifier bytes but not the
    // padding.
    EXPECT_EQ(link->sent[0],
              concat({mac_bytes(1), kOwnMacBytes,
                      bytes({0x88, 0x92, 0xFE, 0xFD, 0x04, 0x00, 0x5E, 0x70, 0x00, 0x03, 0x00,
                             0x07, 0x00, 0x1E, 0x02, 0x02, 0x00, 0x07, 0x00, 0x01, 0x70, 0x6C,
                             0x63, 0x2D, 0x31, 0x00, 0x01, 0x02, 0x00, 0x0E, 0x00, 0x01, 0xC0,
                             0xA8, 0x00, 0x0A, 0xFF, 0xFF, 0xFF, 0x00, 0xC0, 0xA8, 0x00, 0x01})}));
    EXPECT_EQ(link->sent[0].size(), 56u);
}

TEST(SetNameAndIpConfiguration, JudgesTheTwoAnswersOfTheFirstAnsweringFrame) {
    auto name_ok = control_block(2, 2, 0);
    auto ip_ok = control_block(1, 2, 0);
    struct Case {
        const char* what;
        Bytes data;
        const char* verdict;
    };
    // A frame must hold exactly two answers, whatever blocks they are for, or the verdict is
    // "Incomplete response received". After that only errors for block 2/2, the name, and block
    // 1/2, the address, count, in either order. The name is judged first, so its text wins when
    // both are refused. An error number without a known meaning is still a refusal.
    const Case cases[] = {
        {"both succeed", concat({name_ok, ip_ok}), "Set successful"},
        {"the address is refused", concat({name_ok, control_block(1, 2, 3)}),
         "Failed to set IP configuration"},
        {"the name is refused", concat({control_block(2, 2, 5), ip_ok}),
         "Failed to set name of the station"},
        {"both are refused", concat({control_block(2, 2, 5), control_block(1, 2, 3)}),
         "Failed to set name of the station"},
        {"the name answer comes second", concat({ip_ok, control_block(2, 2, 1)}),
         "Failed to set name of the station"},
        {"an unknown error is no success", concat({name_ok, control_block(1, 2, 7)}),
         "Failed to set IP configuration"},
        {"errors for other blocks", concat({control_block(2, 1, 3), control_block(2, 3, 3)}),
         "Set successful"},
        {"one answer", name_ok, "Incomplete response received"},
        {"three answers", concat({name_ok, ip_ok, ip_ok}), "Incomplete response received"},
        {"the frame's padding is not a block",
         concat({set_response(mac_bytes(1), kXid + 1, concat({name_ok, ip_ok})), Bytes(16, 0)}),
         "Set successful"},
    };
    for (const auto& c : cases) {
        // Only the padding case is longer than 24 bytes, and it is already a whole frame. The
        // other entries are block data that still needs its headers.
        auto frame = c.data.size() > 24 ? c.data : answer(c.data);
        EXPECT_EQ(set_both({frame}), c.verdict) << c.what;
    }
}

TEST(SetNameAndIpConfiguration, PassesOverFramesThatAreNotTheDevicesAnswer) {
    auto both_ok = concat({control_block(2, 2, 0), control_block(1, 2, 0)});
    auto refused = concat({control_block(2, 2, 3), control_block(1, 2, 0)});
    auto whole = answer(both_ok);
    // Ahead of the real answer come an Identify response, a frame of the request type, another
    // EtherType, another station, the xid before the request's, a frame cut to 25 bytes where the
    // headers alone need 26, and a block that claims 0x40 bytes but has four. Only the last frame
    // refuses the name, so taking an earlier success for the answer would change the verdict.
    EXPECT_EQ(
        set_both(
            {identify_response(mac_bytes(1), kXid + 1, kThreeBlocks),
             dcp_frame(kOwnMacBytes, 0xFEFD, 4, 0, kXid + 1, 16, both_ok),
             concat({kOwnMacBytes, mac_bytes(1), bytes({0x08, 0x00}), both_ok}),
             set_response(mac_bytes(2), kXid + 1, both_ok),
             set_response(mac_bytes(1), kXid, both_ok), Bytes(whole.begin(), whole.begin() + 25),
             answer(bytes({0x05, 0x04, 0x00, 0x40, 0x02, 0x02, 0x00, 0x00})), answer(refused)}),
        "Failed to set name of the station");
}

TEST(SetNameAndIpConfiguration, SaysNoResponseReceivedAfterTheWindow) {
    auto start = std::chrono::steady_clock::now();
    // Data length 4 covers no answer, so the wait goes on.
    auto short_answer = dcp_frame(mac_bytes(1), 0xFEFD, 4, 1, kXid + 1, 4, control_block(2, 2, 0));
    EXPECT_EQ(set_both({short_answer}), "No response received");
    auto elapsed = std::chrono::steady_clock::now() - start;
    // The unusable answer is there from the start, yet it must neither end the wait early nor
    // extend it. The upper limit leaves a second for a slow machine.
    EXPECT_GE(elapsed, 2s);
    EXPECT_LT(elapsed, 3s);
}

TEST(SetNameAndIpConfiguration, ChecksTheNameFirstAndSendsNothingForBadArguments) {
    struct Case {
        const char* name;
        const char* ip;
        const char* verdict;
    };
    // The first case has both a bad name and a bad address, which shows that the name is checked
    // first. The destination is no MAC address either, but the argument checks return before that
    // matters.
    const Case cases[] = {
        {"Bad_Name", "1.2.3.4.5", "Invalid station name"},
        {"plc-1", "1.2.3.4.5", "Invalid IP address format"},
        {"", "1.2.3.4", "Invalid station name"},
    };
    for (const auto& c : cases) {
        auto link = std::make_shared<MemoryLink>();
        auto handler = handler_on(link, kXid);
        auto verdict = handler.set_name_and_ip_configuration("not a mac", c.name, c.ip, "255.0.0.0",
                                                             "0.0.0.0");
        EXPECT_EQ(verdict.value(), c.verdict) << c.name;
        EXPECT_TRUE(link->sent.empty());
    }
}
