// Signal and the resets: the request frames and what the device's answers make of them.

#include <gtest/gtest.h>

#include <chrono>
#include <map>

#include "dcp.h"
#include "frames.h"
#include "memory_channel.h"

using namespace std::chrono_literals;

namespace {

// The handler counts up from this value before it sends, so a fresh handler's first request
// carries 0x5E700001 and its second 0x5E700002.
constexpr std::uint32_t kXid = 0x5E700000;
constexpr const char* kDevice = "02:00:00:00:bb:01";

// A device at bb:01 that answers a Control block 5/s with the BlockError given for s; a
// suboption without an entry gets no answer.
std::shared_ptr<MemoryLink> device_with(std::map<int, int> block_errors) {
    auto link = std::make_shared<MemoryLink>();
    // The map is captured by copy because the callback lives on in the link after this function
    // returns. It runs inside send, so an answer is already queued when the handler starts to
    // receive.
    link->on_send = [block_errors](const Bytes& frame, MemoryLink& l) {
        // The suboption of the first block sits at byte 27: 14 bytes of Ethernet header, 2 of
        // FrameID and 10 of DCP header put the option at 26.
        int suboption = frame[27];
        if (auto found = block_errors.find(suboption); found != block_errors.end()) {
            l.incoming.push_back(set_response(mac_bytes(1), xid_of(frame),
                                              control_block(5, suboption, found->second)));
        }
    };
    return link;
}

// Puts the Ethernet header in front of the DCP bytes: device as destination, our own address as
// source, EtherType 0x8892. The tests compare whole frames, so extra padding at the end would fail
// them too.
Bytes header_to_device(std::initializer_list<int> dcp) {
    return concat({mac_bytes(1), kOwnMacBytes, bytes({0x88, 0x92}), bytes(dcp)});
}

}  // namespace

TEST(FlashLed, SendsOneSignalBlockAndReturnsTheVerdict) {
    auto link = device_with({{3, 0}});
    auto handler = handler_on(link, kXid);
    EXPECT_EQ(handler.flash_led(kDevice).value(), "Code 00: Set successful");
    ASSERT_EQ(link->sent.size(), 1u);
    // FrameID FEFD, ServiceID 4 and type 0 open the request, followed by Xid 5E700001. The data
    // length 8 is one block: 4 bytes of header (05 03, length 4), 2 of BlockQualifier and 2 of
    // value.
    EXPECT_EQ(link->sent[0],
              header_to_device({0xFE, 0xFD, 0x04, 0x00, 0x5E, 0x70, 0x00, 0x01, 0x00, 0x00,
                                0x00, 0x08, 0x05, 0x03, 0x00, 0x04, 0x00, 0x00, 0x01, 0x00}));
}

TEST(ResetToFactory, SendsResetToFactoryForTheCommunicationParameters) {
    auto link = device_with({{6, 0}});
    auto handler = handler_on(link, kXid);
    EXPECT_EQ(handler.reset_to_factory(kDevice).value(), "Code 00: Set successful");
    ASSERT_EQ(link->sent.size(), 1u);
    // The block holds a BlockQualifier of 4 and no value, so its length is 2 and the data length
    // is 4 + 2 = 6.
    EXPECT_EQ(link->sent[0],
              header_to_device({0xFE, 0xFD, 0x04, 0x00, 0x5E, 0x70, 0x00, 0x01, 0x00, 0x00, 0x00,
                                0x06, 0x05, 0x06, 0x00, 0x02, 0x00, 0x04}));
}

TEST(ResetToFactory, FallsBackToFactoryResetOnlyWhenTheSuboptionIsUnsupported) {
    struct Case {
        std::map<int, int> block_errors;
        std::size_t requests;
        const char* verdict;
    };
    // BlockError 2 on suboption 6 is what leads to a second request, for suboption 5, and the
    // verdict is then that of the second answer. The rows with errors 1 and 5 also offer a success
    // for suboption 5, so a fallback sent by mistake would change both the count and the verdict.
    // Error 9 has no text and gives "unknown" without a code.
    const Case cases[] = {
        {{{6, 2}, {5, 0}}, 2, "Code 00: Set successful"},
        {{{6, 2}, {5, 2}}, 2, "Code 02: Suboption unsupported or no DataSet available"},
        {{{6, 1}, {5, 0}}, 1, "Code 01: Option unsupported"},
        {{{6, 5}, {5, 0}}, 1, "Code 05: SET not possible by local reasons"},
        {{{6, 9}}, 1, "unknown"},
    };
    for (const auto& c : cases) {
        // A new link and handler for each row start the Xid and the list of sent frames afresh,
        // which the fixed Xid ending in 02 below depends on.
        auto link = device_with(c.block_errors);
        auto handler = handler_on(link, kXid);
        EXPECT_EQ(handler.reset_to_factory(kDevice).value(), c.verdict);
        // This has to stop the test on a mismatch, since sent[1] is read next.
        ASSERT_EQ(link->sent.size(), c.requests) << c.verdict;
        if (c.requests == 2) {
            EXPECT_EQ(link->sent[1],
                      header_to_device({0xFE, 0xFD, 0x04, 0x00, 0x5E, 0x70, 0x00, 0x02, 0x00, 0x00,
                                        0x00, 0x06, 0x05, 0x05, 0x00, 0x02, 0x00, 0x00}))
                << "a fresh Xid and BlockQualifier 0";
        }
    }
}

// Each request takes its own Xid, and that is what tells the two answers apart. Matching on the
// station address alone would take the leftover refusal and end in "Code 02".
TEST(ResetToFactory, ALateCopyOfTheFirstAnswerIsNotTakenForTheFallbacksAnswer) {
    auto link = std::make_shared<MemoryLink>();
    link->on_send = [](const Bytes& frame, MemoryLink& l) {
        if (frame[27] == 6) {
            auto refusal = set_response(mac_bytes(1), xid_of(frame), control_block(5, 6, 2));
            // The first copy settles the request for suboption 6. The second is still at the front
            // of the queue when the fallback goes out, so the handler meets it, with Xid 5E700001,
            // before the answer to 5E700002.
            l.incoming.push_back(refusal);
            l.incoming.push_back(refusal);
        } else {
            l.incoming.push_back(set_response(mac_bytes(1), xid_of(frame), control_block(5, 5, 0)));
        }
    };
    auto handler = handler_on(link, kXid);
    EXPECT_EQ(handler.reset_to_factory(kDevice).value(), "Code 00: Set successful");
}

// An answer must match both the station and the Xid. Each decoy breaks one of the two and reports
// success, so accepting either would show as "Code 00" instead of the silent verdict.
TEST(ControlRequests, PassOverOtherStationsAndRequestsAndReportASilentDevice) {
    for (int suboption : {3, 6}) {
        auto link = std::make_shared<MemoryLink>();
        link->on_send = [suboption](const Bytes& frame, MemoryLink& l) {
            l.incoming.push_back(
                set_response(mac_bytes(9), xid_of(frame), control_block(5, suboption, 0)));
            l.incoming.push_back(
                set_response(mac_bytes(1), xid_of(frame) + 1, control_block(5, suboption, 0)));
        };
        auto handler = handler_on(link, kXid);
        auto start = std::chrono::steady_clock::now();
        auto verdict =
            suboption == 3 ? handler.flash_led(kDevice) : handler.reset_to_factory(kDevice);
        auto elapsed = std::chrono::steady_clock::now() - start;
        // Silence is an ordinary verdict, not an error. The upper bound also shows that a reset
        // without an answer does not go on to the fallback, which would wait through a second
        // window of 2 s.
        EXPECT_EQ(verdict.value(), "No response received");
        EXPECT_GE(elapsed, 2s);
        EXPECT_LT(elapsed, 3s);
    }
}

TEST(ControlRequests, AMacThatDoesNotConvertIsFatalAndSendsNothing) {
    auto link = std::make_shared<MemoryLink>();
    auto handler = handler_on(link, kXid);
    // The result itself is false here, unlike a refusal or a silent device, which come back as
    // verdict text. The address is converted before anything is sent, so the link stays unused.
    EXPECT_FALSE(handler.flash_led("02:00:00:00:bb"));
    EXPECT_FALSE(handler.reset_to_factory("not a mac"));
    EXPECT_TRUE(link->sent.empty());
}

namespace {

// A Get answer shares FrameID 0xFEFD with a Set answer; ServiceID 3 instead of 4 separates them.
Bytes get_answer(const Bytes& source, std::uint32_t xid, const Bytes& data) {
    return dcp_frame(source, 0xFEFD, 3, 1, xid, static_cast<std::uint16_t>(data.size()), data);
}

// Block length 7 is 2 bytes of BlockInfo plus the 5 letters of "plc-1". An odd length is followed
// by one padding byte that it does not count.
const Bytes kNameBlock =
    bytes({0x02, 0x02, 0x00, 0x07, 0x00, 0x00, 0x70, 0x6C, 0x63, 0x2D, 0x31, 0x00});

}  // namespace

TEST(GetDeviceDetails, AsksForEveryOptionAndReturnsAtTheDevicesAnswer) {
    auto link = std::make_shared<MemoryLink>();
    link->on_send = [](const Bytes& frame, MemoryLink& l) {
        l.incoming.push_back(get_answer(mac_bytes(1), xid_of(frame), kNameBlock));
    };
    auto handler = handler_on(link, kXid);
    auto start = std::chrono::steady_clock::now();
    auto details = handler.get_device_details(kDevice);
    // The queue is empty after the one answer, so asking the receiver for another frame would
    // sleep until the deadline, 2 s on.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << "not at the end of the window";
    // Two levels are checked: the outer result says that the request did not fail, the inner
    // optional that the device answered.
    ASSERT_TRUE(details && details.value());
    EXPECT_EQ(details.value()->mac, kDevice);
    EXPECT_EQ(details.value()->name_of_station, "plc-1");
    ASSERT_EQ(link->sent.size(), 1u);
    // The data is a bare list of option and suboption pairs without block headers: seven pairs
    // make the length 0x0E = 14.
    EXPECT_EQ(link->sent[0], header_to_device({0xFE, 0xFD, 0x03, 0x00, 0x5E, 0x70, 0x00, 0x01, 0x00,
                                               0x00, 0x00, 0x0E, 0x01, 0x02, 0x02, 0x01, 0x02, 0x02,
                                               0x02, 0x03, 0x02, 0x04, 0x02, 0x05, 0x02, 0x07}));
}

TEST(GetDeviceDetails, PassesOverEveryFrameThatIsNotTheDevicesWholeAnswer) {
    auto link = std::make_shared<MemoryLink>();
    link->on_send = [](const Bytes& frame, MemoryLink& l) {
        auto xid = xid_of(frame);
        auto wrong_name = bytes({0x02, 0x02, 0x00, 0x03, 0x00, 0x00, 0x78, 0x00});
        // The decoys stand in front of the real answer, so each has to be skipped without ending
        // the wait. Taking one would give the name "x" or no proper name at all. The cut block
        // claims 9 bytes where 2 follow; it is passed over like a foreign frame and is not
        // reported as an error.
        l.incoming = {
            get_answer(mac_bytes(9), xid, wrong_name),                // another station
            get_answer(mac_bytes(1), xid + 1, wrong_name),            // another request
            set_response(mac_bytes(1), xid, control_block(2, 2, 0)),  // not a Get answer
            identify_response(mac_bytes(1), xid, kThreeBlocks),
            get_answer(mac_bytes(1), xid, bytes({0x02, 0x02, 0x00, 0x09, 0x00, 0x00})),  // cut
            get_answer(mac_bytes(1), xid, kNameBlock),
        };
    };
    auto handler = handler_on(link, kXid);
    auto details = handler.get_device_details(kDevice);
    ASSERT_TRUE(details && details.value());
    EXPECT_EQ(details.value()->name_of_station, "plc-1");
}

TEST(GetDeviceDetails, ASilentDeviceGivesNothingAfterTheWindow) {
    auto link = std::make_shared<MemoryLink>();
    auto handler = handler_on(link, kXid);
    auto start = std::chrono::steady_clock::now();
    auto details = handler.get_device_details(kDevice);
    auto elapsed = std::chrono::steady_clock::now() - start;
    // A silent device is a success with an empty optional, while the malformed address further
    // down is a failure. The count of sent frames stays at 1 because that second call sends
    // nothing.
    ASSERT_TRUE(details);
    EXPECT_FALSE(details.value());
    EXPECT_GE(elapsed, 2s);
    EXPECT_LT(elapsed, 3s);
    EXPECT_FALSE(handler.get_device_details("02:00:00:00:bb"));
    EXPECT_EQ(link->sent.size(), 1u);
}

// ServiceType 5: the device says it does not support the request. The verdict comes at once,
// from the addressed device's answer to this request only.
TEST(DeviceActions, ARequestTheDeviceDoesNotSupportGetsAVerdictAtOnce) {
    for (int service_id : {3, 4}) {
        auto link = std::make_shared<MemoryLink>();
        link->on_send = [service_id](const Bytes& frame, MemoryLink& l) {
            auto sid = static_cast<std::uint8_t>(service_id);
            // Three refusals with no data: from another station, for another Xid, and the one that
            // counts. The first two must be skipped for the third to be reached.
            l.incoming.push_back(dcp_frame(mac_bytes(9), 0xFEFD, sid, 5, xid_of(frame), 0, {}));
            l.incoming.push_back(dcp_frame(mac_bytes(1), 0xFEFD, sid, 5, xid_of(frame) + 1, 0, {}));
            l.incoming.push_back(dcp_frame(mac_bytes(1), 0xFEFD, sid, 5, xid_of(frame), 0, {}));
        };
        auto start = std::chrono::steady_clock::now();
        if (service_id == 3) {
            auto details = handler_on(link, kXid).get_device_details(kDevice);
            // For a Get the refusal is an error with a message, since there are no details to
            // return. The Set actions below return the same text as their verdict.
            ASSERT_FALSE(details);
            EXPECT_EQ(details.error().message, "Request not supported by the device");
        } else {
            EXPECT_EQ(handler_on(link, kXid).flash_led(kDevice).value(),
                      "Request not supported by the device");
            EXPECT_EQ(handler_on(link, kXid).reset_to_factory(kDevice).value(),
                      "Request not supported by the device");
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    }
}

// Only an answer to the request's own service says that the request is not supported.
TEST(DeviceActions, ANotSupportedAnswerToAnotherServiceIsPassedOver) {
    auto link = std::make_shared<MemoryLink>();
    link->on_send = [](const Bytes& frame, MemoryLink& l) {
        // Station and Xid match, but the ServiceID is 5 while the requests use 3 and 4. It is
        // queued ahead of the real answer, so a check without the service would report the request
        // as unsupported.
        l.incoming.push_back(dcp_frame(mac_bytes(1), 0xFEFF, 5, 5, xid_of(frame), 0, {}));
        if (frame[16] == 3) {  // the ServiceID after the Ethernet header and FrameID: a Get
            l.incoming.push_back(get_answer(mac_bytes(1), xid_of(frame), kNameBlock));
        } else {
            l.incoming.push_back(set_response(mac_bytes(1), xid_of(frame), control_block(5, 3, 0)));
        }
    };
    auto details = handler_on(link, kXid).get_device_details(kDevice);
    ASSERT_TRUE(details && details.value());
    EXPECT_EQ(details.value()->name_of_station, "plc-1");
    EXPECT_EQ(handler_on(link, kXid).flash_led(kDevice).value(), "Code 00: Set successful");
}

// The scan's reader stays as it was: an answer of ServiceType 5 is no device.
TEST(DeviceActions, TheScansReaderPassesOverAnAnswerThatIsNotSupported) {
    auto frame = dcp_frame(mac_bytes(1), 0xFEFF, 5, 5, kXid, 0, {});
    // Without the second argument a ServiceType 5 frame is rejected; passing true lets the same
    // bytes through, which callers need in order to see a refusal.
    EXPECT_FALSE(duduvavi::parse_response_frame(frame));
    EXPECT_TRUE(duduvavi::parse_response_frame(frame, true));
}
