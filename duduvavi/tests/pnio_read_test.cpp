// Read Implicit requests and answers against the real device stack's capture, and a table of
// broken answers.

#include <gtest/gtest.h>

#include "byte_writer.h"
#include "im_records.h"
#include "rpc_capture.h"

using namespace duduvavi::rpc;

namespace {

// Gives a text for the other two outcomes as well, so a comparison with an expected reason fails
// legibly when the answer was a record or unrelated.
std::string failure_of(const ReadAnswer& answer) {
    const auto* failure = std::get_if<ReadFailure>(&answer);
    return failure ? failure->reason : std::string("(no failure)");
}

// std::get throws std::bad_variant_access when the answer is no record, which ends the test there.
Bytes record_of(const ReadAnswer& answer) {
    const auto& record = std::get<RecordData>(answer);
    return {record.bytes.begin(), record.bytes.end()};
}

// The answer of frame 2 (I&M0, big-endian) with the same fields in little-endian order.
Bytes little_endian_copy(const Bytes& answer) {
    // The header is decoded and written again with the flag turned, so its fields change byte
    // order together with the flag that announces it.
    auto header = rpc_header_of(answer);
    header.little_endian = true;
    duduvavi::ByteWriter writer(answer.size());
    write_rpc_header(writer, header);
    const std::size_t body = kHeaderSize;
    // The PNIO status is four single bytes, not a number, so it is copied as it stands.
    writer.write_bytes(std::span(answer).subspan(body, kPnioStatusSize));
    // The rest of the NDR header is 32-bit numbers that follow the byte order of the RPC header: a
    // length of 00 00 00 7C becomes 7C 00 00 00.
    for (std::size_t at = body + kPnioStatusSize; at < body + kNdrHeaderSize; at += 4) {
        duduvavi::ByteReader field{std::span<const std::uint8_t>(answer).subspan(at, 4)};
        writer.write_u32le(field.read_u32be().value());
    }
    // The blocks behind the NDR header are big-endian whatever the RPC header says, so they are
    // not touched.
    writer.write_bytes(std::span(answer).subspan(body + kNdrHeaderSize));
    return std::move(writer).take();
}

}  // namespace

TEST(PnioRead, RequestsAreTheCapturedOnes) {
    // Requests have the odd frame numbers, and the answer to each is the frame after it. Decoding
    // a request and encoding the result must give back the captured bytes.
    for (std::size_t number : {1u, 3u, 5u, 7u, 9u}) {
        const Bytes& request = rpc_datagram(number);
        EXPECT_EQ(encode_read_request(call_of(request)), request) << number;
    }
    // The round trip would not notice a field misread and miswritten in the same way, so two are
    // compared with known values. Sequence numbers start at 0, hence 1 for the second request.
    EXPECT_EQ(call_of(rpc_datagram(3)).sequence, 1u);
    EXPECT_EQ(call_of(rpc_datagram(7)).index, record_index::kIm3);
}

TEST(PnioRead, CapturedRecordsDecode) {
    // Shared by the four records: each fills in its own fields, and the comparison at the end sees
    // them together.
    duduvavi::Identification identification;
    for (std::size_t number : {2u, 4u, 6u, 8u}) {
        auto call = call_of(rpc_datagram(number - 1));
        auto answer = decode_read_answer(rpc_datagram(number), call);
        ASSERT_TRUE(std::holds_alternative<RecordData>(answer)) << failure_of(answer);
        auto decoded = duduvavi::decode_im_record(call.index, record_of(answer), identification);
        ASSERT_TRUE(decoded.ok()) << decoded.error().message;
    }
    // Text fields keep the blanks that fill them to their fixed width: 11 characters and 21 blanks
    // for the 32 of tag_function, 13 and 41 for the 54 of descriptor. im_supported 0x000E has bits
    // 1 to 3 set, matching the three records read after I&M0.
    const duduvavi::Identification expected{
        .vendor_id = 0x0493,
        .order_id = "12345 Abcdefghijk   ",
        .serial_number = "007             ",
        .hardware_revision = 3,
        .software_revision = "V0.2.0",
        .revision_counter = 0,
        .profile_id = 0x1234,
        .profile_specific_type = 0x5678,
        .im_version = "1.1",
        .im_supported = 0x000E,
        .tag_function = "my function" + std::string(21, ' '),
        .tag_location = "my location" + std::string(11, ' '),
        .installation_date = "2022-03-01 10:03",
        .descriptor = "my descriptor" + std::string(41, ' ')};
    EXPECT_EQ(identification, expected);
}

TEST(PnioRead, CapturedRefusalsAreVerdicts) {
    // The refusals must come out as ReadFailure, not as Unrelated, because the device did answer
    // this call. The four status bytes DE 80 B0 0A appear in the text in the order sent.
    EXPECT_EQ(failure_of(decode_read_answer(rpc_datagram(10), call_of(rpc_datagram(9)))),
              "PNIO error status: error code 0xDE, error decode 0x80, error code 1 0xB0, "
              "error code 2 0x0A");
    EXPECT_EQ(failure_of(decode_read_answer(rpc_datagram(12), call_of(rpc_datagram(11)))),
              "The device answered with an empty body (no PNIO status)");
}

TEST(PnioRead, BrokenAnswers) {
    const Bytes& good = rpc_datagram(2);
    const auto call = call_of(rpc_datagram(1));
    // Overwrites consecutive bytes in a copy of the good answer, starting at `at`. at() throws
    // past the end, so a wrong offset cannot pass unnoticed.
    auto with = [&](std::size_t at, std::initializer_list<int> values) {
        Bytes changed = good;
        for (int value : values) {
            changed.at(at++) = static_cast<std::uint8_t>(value);
        }
        return changed;
    };
    auto cut = [&](std::size_t size) {
        return Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
    };
    // Offsets from the start of the datagram. The captured answer is big-endian, so the low byte
    // of the four-byte sequence number is at kSequence + 3.
    constexpr std::size_t kFlags1 = 2, kActivity = 40, kSequence = 64, kFragment = 76;
    constexpr std::size_t kBody = kHeaderSize, kRead = kBody + kNdrHeaderSize;
    const std::string truncated = "Truncated answer";
    struct Case {
        const char* what;
        Bytes answer;
        std::string failure;  // empty: unrelated to the call
    };
    // Each case changes one thing in a good answer. Lengths miss by little where that matters: the
    // record has 60 bytes and the case claims 61. The 0, 4 at byte 74 is the body length, leaving
    // room for the PNIO status but not for the NDR header. The fault case changes just the packet
    // type, so the zero status at the start of the body is reported as the fault status.
    const Case cases[] = {
        {"shorter than an RPC header", cut(kHeaderSize - 1), ""},
        {"not RPC version 4", with(0, {5}), ""},
        {"another activity", with(kActivity + 15, {good[kActivity + 15] ^ 1}), ""},
        {"another sequence number", with(kSequence + 3, {1}), ""},
        {"our own request echoed", with(1, {packet_type::kRequest}), ""},
        {"a working packet", with(1, {4}), ""},
        {"fragment bit", with(kFlags1, {0x28 | flags1::kFragment}),
         "Fragmented answers are not supported"},
        {"fragment number", with(kFragment, {0, 1}), "Fragmented answers are not supported"},
        {"body cut short", cut(good.size() - 1), truncated},
        {"body without NDR header", with(74, {0, 4}), truncated},
        {"args length beyond the body", with(kBody + 4, {0, 0, 1, 0}), truncated},
        {"wrong block type", with(kRead, {0x80, 0x08}),
         "Unexpected block type 0x8008 in the answer"},
        {"short read header", with(kRead + 2, {0, 59}), truncated},
        {"answer for another record", with(kRead + 34, {0xAF, 0xF1}),
         "Answer for another record (index 0xAFF1)"},
        {"record longer than sent", with(kRead + 36, {0, 0, 0, 61}), truncated},
        {"PNIO status only in its last byte", with(kBody, {0, 0, 0, 1}),
         "PNIO error status: error code 0x00, error decode 0x00, error code 1 0x00, "
         "error code 2 0x01"},
        {"fault", with(1, {packet_type::kFault}), "RPC fault status 0x00000000"},
    };
    for (const auto& c : cases) {
        auto answer = decode_read_answer(c.answer, call);
        // Unrelated and failure must not be confused: a reader skips an unrelated datagram and
        // goes on waiting, while a failure ends the read.
        if (c.failure.empty()) {
            EXPECT_TRUE(std::holds_alternative<Unrelated>(answer)) << c.what;
        } else {
            EXPECT_EQ(failure_of(answer), c.failure) << c.what;
        }
    }
}

TEST(PnioRead, EitherByteOrderDecodes) {
    const auto call = call_of(rpc_datagram(1));
    auto big = decode_read_answer(rpc_datagram(2), call);
    auto little_endian = little_endian_copy(rpc_datagram(2));
    // Guards the test itself: if the copy equalled the original, the comparison below would prove
    // nothing about little-endian answers.
    ASSERT_NE(little_endian, rpc_datagram(2));
    auto little = decode_read_answer(little_endian, call);
    ASSERT_TRUE(std::holds_alternative<RecordData>(little)) << failure_of(little);
    EXPECT_EQ(record_of(little), record_of(big));
}

TEST(ImRecords, BrokenRecords) {
    const auto call = call_of(rpc_datagram(1));
    // The sound record that the cases damage: 60 bytes, with the block type in bytes 0 and 1 and
    // the block length, 56, in bytes 2 and 3.
    const Bytes im0 = record_of(decode_read_answer(rpc_datagram(2), call));
    struct Case {
        const char* what;
        std::uint16_t index;
        Bytes record;
        std::string error;
    };
    auto changed = [&](std::size_t at, std::uint8_t value) {
        Bytes copy = im0;
        copy.at(at) = value;
        return copy;
    };
    // The index decides which block type is expected, so an undamaged I&M0 record is still refused
    // when read as I&M3. Offsets 1 and 3 are the low bytes of type and length: 0x0020 becomes
    // 0x0021, and 56 becomes 55.
    const Case cases[] = {
        {"cut in the last field", record_index::kIm0, Bytes(im0.begin(), im0.end() - 1),
         "Truncated I&M record"},
        {"block length too short", record_index::kIm0, changed(3, 55), "Truncated I&M record"},
        {"I&M1 block where I&M0 belongs", record_index::kIm0, changed(1, 0x21),
         "Unexpected block type 0x0021 in the I&M record"},
        {"I&M0 read as I&M3", record_index::kIm3, im0,
         "Unexpected block type 0x0020 in the I&M record"},
        {"no block header", record_index::kIm2, bytes({0x00, 0x22, 0x00}), "Truncated I&M record"},
        {"not an I&M index", 0xAFF4, im0, "Not an I&M record index"},
    };
    for (const auto& c : cases) {
        duduvavi::Identification into;
        auto decoded = duduvavi::decode_im_record(c.index, c.record, into);
        ASSERT_FALSE(decoded.ok()) << c.what;
        EXPECT_EQ(decoded.error().message, c.error) << c.what;
    }
}

TEST(ImRecords, SoftwareRevisionPrefixStaysPrintable) {
    const auto call = call_of(rpc_datagram(1));
    const Bytes im0 = record_of(decode_read_answer(rpc_datagram(2), call));
    // Block header, vendor ID, order ID, serial number and hardware revision come first, which
    // puts the prefix letter at byte 46 and the three version numbers at 47 to 49.
    constexpr std::size_t kPrefix = 6 + 2 + 20 + 16 + 2;
    // A digit is printable but still shown as '?': '1' before 0.2.0 would read as version 10.2.0.
    for (auto [byte, text] : {std::pair<std::uint8_t, const char*>{'R', "R0.2.0"},
                              {0x00, "?0.2.0"}, {0xE2, "?0.2.0"}, {'1', "?0.2.0"}}) {
        Bytes record = im0;
        record[kPrefix] = byte;
        // The last version number at its largest, which prints as three digits.
        record[kPrefix + 3] = 255;
        duduvavi::Identification into;
        ASSERT_TRUE(duduvavi::decode_im_record(record_index::kIm0, record, into).ok());
        // The first five characters of the text, such as "R0.2.", are kept and the final 0 gives
        // way to 255, so 'R' expects "R0.2.255".
        EXPECT_EQ(into.software_revision, std::string(text, 5) + "255") << int{byte};
    }
}
