/*
 * Tests writing and reading a whole packet: a 12-byte header, then the payload. Writing takes the
 * length field from the payload, while reading keeps the header's length and the actual payload
 * side by side, even when they disagree. The round trip at the end ties both directions together.
 */
#include "dcppaket.h"

#include <gtest/gtest.h>

#include "bytes.h"

using duduvavi::DCPPacket;

TEST(DCPPacketCompile, WritesHeaderThenPayload) {
    DCPPacket identify{.frame_id = 0xFEFE,
                       .service_id = 5,
                       .service_type = 0,
                       .xid = 1,
                       .response_delay = 128,
                       .payload = bytes({0xFF, 0xFF, 0x00, 0x00})};
    // Multi-byte fields are written high byte first: the delay 128 becomes 00 80 and the payload
    // size 4 becomes 00 04.
    EXPECT_EQ(identify.compile(), bytes({0xFE, 0xFE, 0x05, 0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x80,
                                         0x00, 0x04, 0xFF, 0xFF, 0x00, 0x00}));
}

TEST(DCPPacketCompile, LengthFieldComesFromThePayloadNotTheRecord) {
    // The 99 must not show up in the output: the payload is empty, so the length bytes are 00 00.
    DCPPacket empty{.frame_id = 0xFEFD,
                    .service_id = 4,
                    .xid = 0xA1B2C3D4,
                    .dcp_data_length = 99,
                    .payload = {}};
    EXPECT_EQ(empty.compile(),
              bytes({0xFE, 0xFD, 0x04, 0x00, 0xA1, 0xB2, 0xC3, 0xD4, 0x00, 0x00, 0x00, 0x00}));

    DCPPacket mismatched{.dcp_data_length = 2, .payload = Bytes(6, 0xAB)};
    auto compiled = mismatched.compile();
    ASSERT_TRUE(compiled);
    // Bytes 10 and 11 hold the length: 6 from the payload, not the 2 set in the record.
    EXPECT_EQ((*compiled)[10], 0x00);
    EXPECT_EQ((*compiled)[11], 0x06);
}

TEST(DCPPacketCompile, RefusesAPayloadTheLengthFieldCannotHold) {
    EXPECT_TRUE(DCPPacket{.payload = Bytes(65535)}.compile());
    EXPECT_FALSE(DCPPacket{.payload = Bytes(65536)}.compile());
}

TEST(DCPPacketParse, ReadsEveryHeaderField) {
    // The header announces 9 bytes but one follows; parse accepts this and keeps both facts.
    auto packet = DCPPacket::parse(
        bytes({0xFE, 0xFF, 0x05, 0x01, 0x12, 0x34, 0x56, 0x78, 0x00, 0x07, 0x00, 0x09, 0xAA}));
    ASSERT_TRUE(packet);
    EXPECT_EQ(*packet, (DCPPacket{.frame_id = 0xFEFF,
                                  .service_id = 5,
                                  .service_type = 1,
                                  .xid = 0x12345678,
                                  .response_delay = 7,
                                  .dcp_data_length = 9,
                                  .payload = bytes({0xAA})}));
}

TEST(DCPPacketParse, KeepsTheHeaderLengthWhateverFollows) {
    auto header_only = DCPPacket::parse(bytes({0xFE, 0xFF, 5, 1, 0, 0, 0, 1, 0, 0, 0x00, 0x2A}));
    ASSERT_TRUE(header_only);
    EXPECT_EQ(header_only->dcp_data_length, 42u);
    EXPECT_TRUE(header_only->payload.empty());

    // The 46 bytes behind the Ethernet header of a padded 60-byte frame.
    Bytes padded = concat({bytes({0xFE, 0xFF, 5, 1, 0, 0, 0, 1, 0, 0, 0x00, 20}), Bytes(34, 0)});
    auto packet = DCPPacket::parse(padded);
    ASSERT_TRUE(packet);
    // The payload still includes the 14 bytes of padding, so code that reads blocks from it has to
    // stop at dcp_data_length.
    EXPECT_EQ(packet->dcp_data_length, 20u);
    EXPECT_EQ(packet->payload.size(), 34u);
}

TEST(DCPPacketParse, RefusesEveryInputShorterThanTheHeader) {
    Bytes header = bytes({0xFE, 0xFF, 5, 1, 0, 0, 0, 1, 0, 0, 0, 0});
    // Covers sizes 0 to 11; the full 12 bytes are left out because a header alone is accepted.
    for (std::size_t size = 0; size < header.size(); ++size) {
        // A copy of exactly `size` bytes, so that the sanitizers catch any read past it.
        Bytes truncated(header.begin(), header.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_FALSE(DCPPacket::parse(truncated)) << size;
    }
}

TEST(DCPPacketRoundTrip, ParseGivesBackTheCompiledRecord) {
    // Odd lengths are included because a packet, unlike a block, adds no padding: 17 payload bytes
    // must come back as 17.
    for (std::size_t length : {0u, 1u, 4u, 17u, 1500u}) {
        DCPPacket original{.frame_id = 0xFEFD,
                           .service_id = 4,
                           .service_type = 1,
                           .xid = 0xFFFFFFFF,
                           .response_delay = 0xFFFF,
                           .dcp_data_length = static_cast<std::uint32_t>(length),
                           .payload = Bytes(length, 0x5A)};
        auto compiled = original.compile();
        ASSERT_TRUE(compiled);
        EXPECT_EQ(DCPPacket::parse(*compiled), original) << length;
    }
}
