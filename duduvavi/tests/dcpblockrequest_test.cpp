/*
 * Tests how a request block is written: two selector bytes, a two-byte length, the payload, and a
 * zero byte when the payload is odd.
 */
#include "dcpblockrequest.h"

#include <gtest/gtest.h>

#include "bytes.h"

using duduvavi::DCPBlockRequest;

TEST(DCPBlockRequestCompile, WritesLengthWithoutPaddingAndPadsOddValues) {
    struct Case {
        const char* what;
        DCPBlockRequest request;
        Bytes expected;
    };
    // For plc-1 the payload is 2 + 5 = 7 bytes: the length field says 7, yet 8 bytes follow it.
    const Case cases[] = {
        {"all selector", {0xFF, 0xFF, {}}, bytes({0xFF, 0xFF, 0x00, 0x00})},
        {"name plc-1, padded",
         {2, 2, concat({bytes({0x00, 0x01}), text_bytes("plc-1")})},
         bytes({0x02, 0x02, 0x00, 0x07, 0x00, 0x01, 0x70, 0x6C, 0x63, 0x2D, 0x31, 0x00})},
        {"IP parameter, even",
         {1, 2,
          bytes({0x00, 0x01, 0xC0, 0xA8, 0x00, 0x0A, 0xFF, 0xFF, 0xFF, 0x00, 0xC0, 0xA8, 0x00,
                 0x01})},
         bytes({0x01, 0x02, 0x00, 0x0E, 0x00, 0x01, 0xC0, 0xA8, 0x00, 0x0A, 0xFF, 0xFF, 0xFF, 0x00,
                0xC0, 0xA8, 0x00, 0x01})},
        {"one-letter name",
         {2, 2, bytes({0x00, 0x01, 'a'})},
         bytes({0x02, 0x02, 0x00, 0x03, 0x00, 0x01, 'a', 0x00})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.request.compile(), c.expected) << c.what;
    }
}

TEST(DCPBlockRequestCompile, RefusesAPayloadTheLengthFieldCannotHold) {
    // 65535 is the largest two-byte length and is odd, so one padding byte makes 65536 after the
    // four header bytes.
    auto largest = DCPBlockRequest{2, 2, Bytes(65535, 'a')}.compile();
    ASSERT_TRUE(largest);
    EXPECT_EQ(largest->size(), 4u + 65536u);
    // The extra parentheses keep the macro from splitting its argument at the commas inside the
    // braces.
    EXPECT_FALSE((DCPBlockRequest{2, 2, Bytes(65536, 'a')}.compile()));
}
