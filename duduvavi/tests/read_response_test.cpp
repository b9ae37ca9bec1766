/*
 * Puts one handmade frame at a time on an in-memory link, lets the handler's read_response decode
 * it and compares the outcome: a Device, a SetResult or Ignored. read_one() builds a fresh link
 * and handler for each frame, so no case affects the next. An unusable frame and a quiet link both
 * count as Ignored, which is a successful result; an error is left for a link that fails to
 * receive.
 */
#include <gtest/gtest.h>

#include <string>

#include "dcp.h"
#include "frames.h"
#include "memory_channel.h"

using duduvavi::DCPResponse;
using duduvavi::Device;
using duduvavi::Ignored;
using duduvavi::SetResult;
using namespace std::string_literals;

namespace {

DCPResponse read_one(const Bytes& frame, bool expect_set,
                     std::optional<duduvavi::ExpectedPeer> peer = std::nullopt) {
    auto link = std::make_shared<MemoryLink>();
    link->incoming.push_back(frame);
    auto handler = handler_on(link, 0);
    // The frame is already queued, so a deadline of now is enough and no test has to wait.
    auto response = handler.read_response(expect_set, duduvavi::Clock::now(), peer);
    // A malformed frame must not come out as an error either, so this holds for whatever frame is
    // passed in.
    EXPECT_TRUE(response);
    return response.value();
}

// The two bytes in front of the text in a name or family block stay part of the string. They are
// zeros here, which is why the literals need the s suffix: a plain C string would end at the first
// one.
const Device kIo12{.mac = "02:00:00:00:bb:07",
                   .name_of_station = "\0\0io-12"s,
                   .ip = "192.168.0.10",
                   .netmask = "255.255.255.0",
                   .gateway = "192.168.0.1",
                   .family = "\0\0ABC12"s};

// The result for a frame that is accepted but yields no block values: the sender's address and
// otherwise empty fields.
Device only_mac(std::string mac) {
    Device device;
    device.mac = std::move(mac);
    return device;
}

}  // namespace

TEST(ReadResponse, DecodesAnIdentifyAnswer) {
    // The address is taken from the frame's Ethernet source and written in lower-case hex, so 0x1A
    // becomes "1a".
    auto source = bytes({0x02, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E});
    auto decoded = read_one(identify_response(source, 1, kThreeBlocks), false);
    Device expected = kIo12;
    expected.mac = "02:1a:2b:3c:4d:5e";
    EXPECT_EQ(decoded, DCPResponse{expected});
}

TEST(ReadResponse, TellsFramesApart) {
    auto me = mac_bytes(7);
    auto set_ok = set_response(me, 1, control_block(2, 2, 0));
    auto arp = concat({kOwnMacBytes, me, bytes({0x08, 0x06}), Bytes(28, 0x01)});
    // Like the ARP frame, an Identify request is no answer and has to be ignored.
    auto own_request = dcp_frame(kOwnMacBytes, 0xFEFE, 5, 0, 1, 4, bytes({0xFF, 0xFF, 0, 0}));
    auto padded = concat({identify_response(me, 1, kThreeBlocks), Bytes(20, 0x00)});
    // The data length of 42 covers exactly the three blocks (12 + 18 + 12 bytes), so the name
    // behind them must not be read. In two_names the same block lies within the length and
    // replaces the first name.
    auto trailing_block =
        dcp_frame(me, 0xFEFF, 5, 1, 1, 42,
                  concat({kThreeBlocks, bytes({0x02, 0x02, 0x00, 0x04, 0, 0, 'x', 'y'})}));
    auto two_names = identify_response(
        me, 1, concat({kThreeBlocks, bytes({0x02, 0x02, 0x00, 0x04, 0x00, 0x00, 'x', 'y'})}));
    Device renamed = kIo12;
    renamed.name_of_station = "\0\0xy"s;
    auto zero_family = identify_response(me, 1, bytes({0x02, 0x01, 0x00, 0x04, 0, 0, 0, 0}));
    // One complete block of 6 bytes. A data length below 7 is taken as holding no blocks, so no
    // name is set.
    auto short_data =
        dcp_frame(me, 0xFEFF, 5, 1, 1, 6, bytes({0x02, 0x02, 0x00, 0x02, 0x00, 0x00}));

    struct Case {
        const char* what;
        Bytes frame;
        bool expect_set;
        DCPResponse expected;
    };
    // expect_set decides how a Set answer is read: as a SetResult while one is awaited, otherwise
    // as a Device with just its address. An Identify answer gives a Device in both modes, so code
    // waiting for a Set result must be ready for one. Block errors above 6 have no text of their
    // own.
    const Case cases[] = {
        {"own request", own_request, false, Ignored{}},
        {"ARP", arp, false, Ignored{}},
        {"link padding is not read as blocks", padded, false, kIo12},
        {"bytes beyond the data length", trailing_block, false, kIo12},
        {"the last of two names wins", two_names, false, renamed},
        {"a type of station of zeros", zero_family, false, only_mac("02:00:00:00:bb:07")},
        {"a data length below 7", short_data, false, only_mac("02:00:00:00:bb:07")},
        {"Set answer while waiting for one", set_ok, true, SetResult{"Code 00: Set successful"}},
        {"Set answer with error 3", set_response(me, 1, control_block(2, 2, 3)), true,
         SetResult{"Code 03: Suboption not set"}},
        {"Set answer with error 7", set_response(me, 1, control_block(2, 2, 7)), true,
         SetResult{"unknown"}},
        {"Set answer with error 255", set_response(me, 1, control_block(2, 2, 255)), true,
         SetResult{"unknown"}},
        {"Set answer during discovery", set_ok, false, only_mac("02:00:00:00:bb:07")},
        {"Identify answer while waiting for a Set answer", identify_response(me, 1, kThreeBlocks),
         true, kIo12},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_one(c.frame, c.expect_set), c.expected) << c.what;
    }
}

TEST(ReadResponse, IgnoresMalformedFramesWithoutReadingPastThem) {
    auto me = mac_bytes(7);
    auto good = identify_response(me, 1, kThreeBlocks);
    // Every truncation of a good answer, copied so that the sanitizers see its real end.
    for (std::size_t size = 0; size < good.size(); ++size) {
        Bytes truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
        auto response = read_one(truncated, false);
        // Asks just that no cut is mistaken for a Set result; the cases below fix the exact
        // outcome.
        EXPECT_FALSE(std::holds_alternative<SetResult>(response)) << size;
    }
    struct Case {
        const char* what;
        Bytes frame;
    };
    // One fault is enough to drop a frame whole, even with good blocks before it, as the last case
    // shows. 25 bytes are one short of the Ethernet and DCP headers (14 + 12). An IP block needs
    // 14 bytes, two and then three addresses of four, so 13 is refused. In C3 00 the first byte
    // announces a continuation byte that does not follow.
    const Case cases[] = {
        {"shorter than both headers", Bytes(good.begin(), good.begin() + 25)},
        {"block longer than the frame",
         identify_response(me, 1, bytes({0x02, 0x02, 0x01, 0x00, 0x00, 0x00, 'a', 'b'}))},
        {"IP block of 13 bytes",
         identify_response(
             me, 1, bytes({0x01, 0x02, 0x00, 0x0D, 0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0}))},
        {"name that is not UTF-8",
         identify_response(me, 1, bytes({0x02, 0x02, 0x00, 0x04, 0x00, 0x00, 0xFF, 0xFE}))},
        {"type of station that is not UTF-8",
         identify_response(me, 1, bytes({0x02, 0x01, 0x00, 0x04, 0x00, 0x00, 0xC3, 0x00}))},
        {"data length beyond the frame, garbage behind",
         dcp_frame(me, 0xFEFF, 5, 1, 1, 400,
                   concat({kThreeBlocks, bytes({0x02, 0x02, 0x00, 0x10, 0x00, 0x00, 'a'})}))},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_one(c.frame, false), DCPResponse{Ignored{}}) << c.what;
    }
}

TEST(ReadResponse, TakesASetAnswerOnlyFromTheExpectedPeer) {
    // The address and transaction number that a Set answer must both carry.
    duduvavi::ExpectedPeer peer{{0x02, 0x00, 0x00, 0x00, 0xBB, 0x07}, 0x1234};
    auto answer = control_block(2, 2, 0);
    EXPECT_EQ(read_one(set_response(mac_bytes(7), 0x1234, answer), true, peer),
              DCPResponse{SetResult{"Code 00: Set successful"}});
    // Right number, wrong sender; then right sender, number off by one. Either mismatch alone
    // makes the answer Ignored.
    EXPECT_EQ(read_one(set_response(mac_bytes(8), 0x1234, answer), true, peer),
              DCPResponse{Ignored{}});
    EXPECT_EQ(read_one(set_response(mac_bytes(7), 0x1235, answer), true, peer),
              DCPResponse{Ignored{}});
}

TEST(ReadResponse, ReportsAQuietLinkAsIgnoredAndAReceiveErrorAsError) {
    auto link = std::make_shared<MemoryLink>();
    auto handler = handler_on(link, 0);
    // Nothing is queued and the deadline is now, so the read ends at once, with a value and not an
    // error.
    auto quiet = handler.read_response(false, duduvavi::Clock::now());
    ASSERT_TRUE(quiet);
    EXPECT_EQ(quiet.value(), DCPResponse{Ignored{}});

    // The test shares the link with the handler, so the same handler meets the failure on its next
    // read.
    link->receive_error = "Receive failed: network is down";
    auto failed = handler.read_response(false, duduvavi::Clock::now());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message, "Receive failed: network is down");
}

TEST(SetResultText, NamesEveryBlockError) {
    const char* texts[] = {"Code 00: Set successful",
                           "Code 01: Option unsupported",
                           "Code 02: Suboption unsupported or no DataSet available",
                           "Code 03: Suboption not set",
                           "Code 04: Resource Error",
                           "Code 05: SET not possible by local reasons",
                           "Code 06: In operation, SET not possible"};
    // The position in the table is the block error code.
    for (std::uint8_t code = 0; code < 7; ++code) {
        EXPECT_EQ(duduvavi::set_result_text(code), texts[code]);
    }
    // 7 is the first code without a text and 255 the largest a byte can hold.
    EXPECT_EQ(duduvavi::set_result_text(7), "unknown");
    EXPECT_EQ(duduvavi::set_result_text(255), "unknown");
}
