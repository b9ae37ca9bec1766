// Frames captured from a real device stack: its answers, with their real block order and padding.

#include <gtest/gtest.h>

#include <string>

#include "dcp.h"
#include "memory_channel.h"
#include "recorded_device.h"

using namespace std::string_literals;

namespace {

const Bytes& frame(std::size_t number) {
    return recorded_frame(number);
}

// Decodes one frame through a handler of its own, so no state passes between calls. The deadline
// is the present moment: the frame is already queued in the link, and the read has nothing further
// to wait for.
duduvavi::DCPResponse read(const Bytes& answer) {
    auto link = std::make_shared<MemoryLink>();
    link->incoming.push_back(answer);
    auto handler = handler_on(link, 0);
    return handler.read_response(false, duduvavi::Clock::now()).value();
}

}  // namespace

TEST(RealDevice, IdentifyAnswersDecode) {
    // The two NUL bytes stay at the front of the decoded name and family. The s suffix keeps them,
    // because a plain literal would end at the first NUL and give an empty string.
    const duduvavi::Device expected_first{.mac = "02:00:00:00:bb:01",
                                          .name_of_station = "\0\0rt-labs-dev"s,
                                          .ip = "192.168.0.50",
                                          .netmask = "255.255.255.0",
                                          .gateway = "192.168.0.1",
                                          .family = "\0\0P-Net Sample Application"s};
    EXPECT_EQ(read(frame(5)), duduvavi::DCPResponse{expected_first});

    auto renamed = expected_first;
    renamed.name_of_station = "\0\0plc-1"s;
    EXPECT_EQ(read(frame(28)), duduvavi::DCPResponse{renamed});

    // A device without a name still decodes to the two leading NUL bytes, so the name is two
    // characters long and not empty.
    auto fresh = std::get<duduvavi::Device>(read(frame(78)));
    EXPECT_EQ(fresh.name_of_station, "\0\0"s);
    EXPECT_EQ(fresh.family, "\0\0P-Net Sample Application"s);
}

TEST(RealDevice, OwnRequestsAndHellosAreIgnored) {
    for (std::size_t number : {1u, 4u, 6u, 25u, 33u}) {
        EXPECT_EQ(read(frame(number)), duduvavi::DCPResponse{duduvavi::Ignored{}}) << number;
    }
}

TEST(RealDevice, RequestsMatchTheCaptureAndAnswersGiveTheVerdicts) {
    struct Case {
        std::size_t request;
        std::string name;
        std::string ip;
        const char* verdict;
    };
    const Case cases[] = {
        {33, "plc-2", "192.168.0.88", "Set successful"},
        {91, "plc-1", "192.168.0.50", "Set successful"},
    };
    for (const auto& c : cases) {
        const Bytes& request = frame(c.request);
        auto link = std::make_shared<MemoryLink>();
        // In both cases the frame after the request in the capture is its answer. It is queued
        // only once the handler has sent, as on a real link.
        link->on_send = [&](const Bytes&, MemoryLink& l) { l.incoming = {frame(c.request + 1)}; };
        // A request carries the handler's xid plus one. Starting one below the captured xid lets
        // the whole sent frame be compared byte for byte, and lets the captured answer match it.
        auto handler = handler_on(link, xid_of(request) - 1);
        auto verdict = handler.set_name_and_ip_configuration("02:00:00:00:bb:01", c.name, c.ip,
                                                             "255.255.255.0", "192.168.0.1");
        EXPECT_EQ(verdict.value(), c.verdict) << c.request;
        ASSERT_EQ(link->sent.size(), 1u);
        EXPECT_EQ(link->sent[0], request) << c.request;
    }
}

TEST(RealDevice, ARefusedNameIsReported) {
    // Frame 62 answers a request for "Bad_Name" with BlockError 3 for the name only.
    auto link = std::make_shared<MemoryLink>();
    const Bytes& answer = frame(62);
    link->on_send = [&](const Bytes&, MemoryLink& l) { l.incoming = {answer}; };
    auto handler = handler_on(link, xid_of(answer) - 1);
    // The name here is a valid one, since "Bad_Name" would be refused before anything is sent and
    // the recorded answer would never be read. The verdict comes from the answer's error for the
    // name, not from the name passed in.
    auto verdict = handler.set_name_and_ip_configuration(
        "02:00:00:00:bb:01", "plc-1", "192.168.0.66", "255.255.255.0", "192.168.0.1");
    EXPECT_EQ(verdict.value(), "Failed to set name of the station");
}
