// The identification read over an in-memory datagram channel, answered with the real device
// stack's captured answers.

#include <gtest/gtest.h>

#include <map>

#include "datagram_link.h"
#include "read_identification.h"
#include "rpc_capture.h"

using namespace duduvavi;

namespace {

// The capture's one activity reads I&M0 to I&M3 as calls 0 to 3 (frames 1 to 8).
const rpc::Uuid& captured_activity() {
    // Static, so the capture is decoded once and the returned reference stays valid.
    static const auto activity = call_of(rpc_datagram(1)).activity;
    return activity;
}

Clock::time_point far_deadline() {
    return Clock::now() + std::chrono::seconds(30);
}

// Answers each request with the capture's answer to the same call.
void answer_as_captured(const Bytes& request, DatagramLink& link) {
    // The whole request is compared, so one that differs in any byte gets no answer.
    for (std::size_t number : {1u, 3u, 5u, 7u}) {
        if (request == rpc_datagram(number)) {
            link.incoming.push_back(rpc_datagram(number + 1));
        }
    }
}

// The captured I&M0 answer with another IM_Supported field.
Bytes im0_supporting(std::uint16_t bits) {
    // IM_Supported is the last field of the I&M0 record, and the record ends the datagram, so the
    // two bytes are found from the end.
    Bytes answer = rpc_datagram(2);
    answer[answer.size() - 2] = static_cast<std::uint8_t>(bits >> 8);
    answer[answer.size() - 1] = static_cast<std::uint8_t>(bits);
    return answer;
}

// A captured answer made the answer to `request`: its activity, sequence number and index.
Bytes answer_to(const Bytes& request, const Bytes& captured) {
    // Needed where calls are numbered differently than in the capture: an answer with the old
    // sequence number would be skipped as unrelated.
    const auto call = call_of(request);
    auto header = rpc_header_of(captured);
    header.activity = call.activity;
    header.sequence = call.sequence;
    ByteWriter writer(captured.size());
    rpc::write_rpc_header(writer, header);
    auto answer = std::move(writer).take();
    answer.insert(answer.end(), captured.begin() + rpc::kHeaderSize, captured.end());
    // The index stands 34 bytes into the read header. It must name the requested record, or the
    // answer fails as one for another record.
    const std::size_t index_at = rpc::kHeaderSize + rpc::kNdrHeaderSize + 34;
    answer.at(index_at) = static_cast<std::uint8_t>(call.index >> 8);
    answer.at(index_at + 1) = static_cast<std::uint8_t>(call.index);
    return answer;
}

}  // namespace

TEST(ReadIdentification, ReadsEveryRecordTheDeviceSupports) {
    DatagramLink link;
    link.on_send = answer_as_captured;
    auto read = read_identification(link, captured_activity(), far_deadline());
    ASSERT_TRUE(read.ok()) << read.error().message;
    // Compares order and content at once: I&M0 first, then the three records it announces, each as
    // the capture has it.
    EXPECT_EQ(link.sent, (std::vector{rpc_datagram(1), rpc_datagram(3), rpc_datagram(5),
                                      rpc_datagram(7)}));
    // One field each from I&M0, I&M2 and I&M3, to show that later records add to the result and do
    // not replace it.
    EXPECT_EQ(read.value().order_id, "12345 Abcdefghijk   ");
    EXPECT_EQ(read.value().installation_date, "2022-03-01 10:03");
    EXPECT_EQ(read.value().descriptor.substr(0, 13), "my descriptor");
}

TEST(ReadIdentification, OnlySupportedRecordsAreRead) {
    // IM_Supported bit n for I&Mn: the calls keep counting up whichever records are skipped.
    const std::map<std::uint16_t, std::vector<std::uint16_t>> cases = {
        {0x0000, {}},
        {0x0001, {}},  // bit 0 is I&M0 itself
        {0x0004, {rpc::record_index::kIm2}},
        {0xFFFA, {rpc::record_index::kIm1, rpc::record_index::kIm3}},
    };
    for (const auto& [bits, indexes] : cases) {
        DatagramLink link;
        link.on_send = [bits = bits](const Bytes& request, DatagramLink& l) {
            auto call = call_of(request);
            if (call.index == rpc::record_index::kIm0) {
                l.incoming.push_back(im0_supporting(bits));
                return;
            }
            const std::size_t record = call.index - std::size_t{rpc::record_index::kIm0};
            // I&M2 is record 2, answered by frame 2 + 2 * 2 = 6. With I&M1 skipped it is asked as
            // call 1, while the capture has it as call 2, so the answer has to be adapted to the
            // request.
            l.incoming.push_back(answer_to(request, rpc_datagram(2 + 2 * record)));
        };
        auto read = read_identification(link, captured_activity(), far_deadline());
        ASSERT_TRUE(read.ok()) << bits << ": " << read.error().message;
        // One more than the listed records, for the I&M0 read that comes first.
        ASSERT_EQ(link.sent.size(), indexes.size() + 1) << bits;
        for (std::size_t i = 0; i < indexes.size(); ++i) {
            EXPECT_EQ(call_of(link.sent[i + 1]).index, indexes[i]) << bits;
            EXPECT_EQ(call_of(link.sent[i + 1]).sequence, i + 1) << bits;
        }
        // The fields of a record that was not read stay empty: tag_function comes with I&M1 (bit
        // 1) and descriptor with I&M3 (bit 3).
        EXPECT_EQ(read.value().tag_function.empty(), (bits & 0x0002) == 0) << bits;
        EXPECT_EQ(read.value().descriptor.empty(), (bits & 0x0008) == 0) << bits;
    }
}

TEST(ReadIdentification, SilenceRepeatsTheSameRequestThenGivesUp) {
    DatagramLink link;
    // No on_send is set, so nothing is ever answered, and the 3 attempts of 1 ms run out.
    auto read = read_identification(link, captured_activity(), far_deadline(),
                                    Retransmission{std::chrono::milliseconds(1), 3});
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error().message, "No response received");
    // The repeats are identical down to the sequence number, so an answer to an earlier copy still
    // fits the call.
    EXPECT_EQ(link.sent, (std::vector{rpc_datagram(1), rpc_datagram(1), rpc_datagram(1)}));
}

TEST(ReadIdentification, AnswerToARepeatedRequestCounts) {
    DatagramLink link;
    link.on_send = [](const Bytes& request, DatagramLink& l) {
        // The request is already in `sent` when this runs, so the first copy finds a size of 1 and
        // stays unanswered.
        if (l.sent.size() >= 2) {
            answer_as_captured(request, l);
        }
    };
    auto read = read_identification(link, captured_activity(), far_deadline());
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(link.sent.size(), 5u);  // I&M0 twice, then one request each
}

TEST(ReadIdentification, LateDuplicatesAndStrangersAreSkipped) {
    DatagramLink link;
    link.on_send = [](const Bytes& request, DatagramLink& l) {
        // The stack answers every copy of a request: the earlier call's answer comes again,
        // before this call's, beside an answer of another activity.
        if (l.sent.size() > 1) {
            // At the second request `sent` holds 2, which gives frame 2, the answer to the first;
            // at the third it gives frame 4.
            l.incoming.push_back(rpc_datagram(2 * (l.sent.size() - 1)));
        }
        l.incoming.push_back(rpc_datagram(10));
        answer_as_captured(request, l);
        // The second copy is still queued when the next request goes out, so that call meets it as
        // a late duplicate too.
        answer_as_captured(request, l);
    };
    auto read = read_identification(link, captured_activity(), far_deadline());
    ASSERT_TRUE(read.ok()) << read.error().message;
    // Skipping a datagram must not cause a repeat: four records, four requests.
    EXPECT_EQ(link.sent.size(), 4u);
    EXPECT_EQ(read.value().tag_location.substr(0, 11), "my location");
}

TEST(ReadIdentification, FailuresEndTheRead) {
    struct Case {
        const char* what;
        std::function<void(const Bytes&, DatagramLink&)> answer;
        std::string error;
    };
    // In the first case I&M0 has already been read, yet the refusal of I&M1 fails the whole read,
    // with no partial result. The second case damages the record and leaves the RPC answer around
    // it intact.
    const Case cases[] = {
        {"I&M1 refused",
         [](const Bytes& request, DatagramLink& l) {
             if (call_of(request).index == rpc::record_index::kIm1) {
                 l.incoming.push_back(answer_to(request, rpc_datagram(10)));
                 return;
             }
             answer_as_captured(request, l);
         },
         "PNIO error status: error code 0xDE, error decode 0x80, error code 1 0xB0, "
         "error code 2 0x0A"},
        {"I&M0 with a broken record",
         [](const Bytes&, DatagramLink& l) {
             Bytes answer = rpc_datagram(2);
             // The record is the last 60 bytes, so this is its second byte, the low half of the
             // block type: 0x0020 becomes 0x0021.
             answer[answer.size() - 59] = 0x21;  // the record's block type
             l.incoming.push_back(answer);
         },
         "Unexpected block type 0x0021 in the I&M record"},
    };
    for (const auto& c : cases) {
        DatagramLink link;
        link.on_send = c.answer;
        auto read = read_identification(link, captured_activity(), far_deadline());
        ASSERT_FALSE(read.ok()) << c.what;
        EXPECT_EQ(read.error().message, c.error) << c.what;
    }
    DatagramLink refusing;
    // The channel's own error text must reach the caller unchanged.
    refusing.send_error = "Send failed: Network is unreachable";
    auto read = read_identification(refusing, captured_activity(), far_deadline());
    EXPECT_EQ(read.error().message, "Send failed: Network is unreachable");
}

TEST(ReadIdentification, EndsAtTheDeadline) {
    DatagramLink link;
    // The deadline has passed before the first attempt. It outranks the four attempts still
    // allowed, so not even one request is sent.
    auto read = read_identification(link, captured_activity(), Clock::now(),
                                    Retransmission{std::chrono::seconds(1), 4});
    EXPECT_EQ(read.error().message, "No response received");
    EXPECT_TRUE(link.sent.empty());
}
