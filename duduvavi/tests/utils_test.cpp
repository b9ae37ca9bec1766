/*
 * Checks the conversions between byte strings and their dotted decimal or colon-separated hex
 * text. Refused text gives no value. The parsers do not fix the number of groups for hex, so a
 * caller that needs six bytes has to see to that itself.
 */
#include "utils.h"

#include <gtest/gtest.h>

#include <optional>

#include "bytes.h"

using duduvavi::colon_hex_tobytes;
using duduvavi::dotted_decimal_tobytes;

TEST(DottedDecimalToString, WritesPlainDecimalNumbers) {
    EXPECT_EQ(duduvavi::dotted_decimal_tostring(bytes({0xC0, 0xA8, 0x00, 0x01})), "192.168.0.1");
    EXPECT_EQ(duduvavi::dotted_decimal_tostring(bytes({0, 0, 0, 0})), "0.0.0.0");
    EXPECT_EQ(duduvavi::dotted_decimal_tostring(Bytes{}), "");
}

TEST(ColonHexToString, WritesLowerCaseDigitPairs) {
    EXPECT_EQ(duduvavi::colon_hex_tostring(bytes({0x02, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E})),
              "02:1a:2b:3c:4d:5e");
}

TEST(ColonHexToBytes, AcceptsAndRefusesTexts) {
    struct Case {
        const char* text;
        std::optional<Bytes> expected;
    };
    // Each group is read as a number, not as a digit pair: 0ff is 255 and +a is 10, while 100 is
    // 256 and does not fit a byte. White space is dropped around the whole text but refused inside
    // it, and an empty group or a bare sign is refused.
    const Case cases[] = {
        {" 02:1A:2b:3C:4d:5E ", bytes({0x02, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E})},
        {"\t02:1a:2b:3c:4d:5e\xE3\x80\x80", bytes({0x02, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E})},
        {"0:1:2:3:4:5", bytes({0, 1, 2, 3, 4, 5})},
        {"0ff:+a", bytes({0xFF, 0x0A})},
        {"01:0e:cf:00:00:00:07", bytes({0x01, 0x0E, 0xCF, 0x00, 0x00, 0x00, 0x07})},
        {"02:1a::3c", std::nullopt},
        {"02-1a-2b-3c-4d-5e", std::nullopt},
        {"", std::nullopt},
        {"100:00", std::nullopt},
        {"+:00", std::nullopt},
        {"-1:00", std::nullopt},
        {"0g:00", std::nullopt},
        {"02:1a:", std::nullopt},
        {"02 :1a", std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(colon_hex_tobytes(c.text), c.expected) << '"' << c.text << '"';
    }
}

TEST(DottedDecimalToBytes, AcceptsAndRefusesTexts) {
    struct Case {
        const char* text;
        std::optional<Bytes> expected;
    };
    // Leading zeros do not mean octal, so 010 gives 0x0A. A plus sign is accepted here although
    // ip_parameter_value refuses it, and unlike the hex form a leading blank is refused.
    const Case cases[] = {
        {"192.168.000.010", bytes({0xC0, 0xA8, 0x00, 0x0A})},
        {"255.255.255.255", bytes({0xFF, 0xFF, 0xFF, 0xFF})},
        {"+1.02.003.0", bytes({1, 2, 3, 0})},
        {"256.1.1.1", std::nullopt},
        {"1..2.3", std::nullopt},
        {" 1.2.3.4", std::nullopt},
        {"1.2.3.a", std::nullopt},
        {"0x1.2.3.4", std::nullopt},
    };
    for (const auto& c : cases) {
        // The quotes make blanks at the ends of a failing text visible.
        EXPECT_EQ(dotted_decimal_tobytes(c.text), c.expected) << '"' << c.text << '"';
    }
}
