/*
 * Checks white space trimming and UTF-8 validation on raw byte strings, including text with NUL
 * bytes and malformed sequences.
 */
#include "unicode_text.h"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;

TEST(TrimWhiteSpace, RemovesUnicodeWhiteSpaceAtBothEndsOnly) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // NUL is not white space, so trimming stops at it. Malformed bytes stay too: a lone C2 at the
    // end is kept, although C2 A0 and C2 85 would be trimmed.
    const Case cases[] = {
        {"  plc-1\n", "plc-1"},
        {"\xC2\xA0\xE2\x80\x80plc 1\xE3\x80\x80\xC2\x85", "plc 1"},
        {"\t\v\f\r \xE1\x9A\x80\xE2\x80\xA8\xE2\x80\xA9\xE2\x80\xAF\xE2\x81\x9F", ""},
        {" \0plc\0 "s, "\0plc\0"s},
        // U+200B ZERO WIDTH SPACE and U+FEFF are not White_Space.
        {"\xE2\x80\x8Bplc\xEF\xBB\xBF", "\xE2\x80\x8Bplc\xEF\xBB\xBF"},
        {" \xFF \xC2", "\xFF \xC2"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(duduvavi::trim_white_space(c.text), c.expected);
    }
}

TEST(IsValidUtf8, AcceptsWellFormedTextOnly) {
    EXPECT_TRUE(duduvavi::is_valid_utf8("plc-1 \xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80"));
    EXPECT_TRUE(duduvavi::is_valid_utf8("\0\0"s));
    // In order: a byte that UTF-8 never uses, a lead byte alone, an overlong slash, the surrogate
    // U+D800, U+110000 just above the last code point, a sequence one byte short, and a
    // continuation byte without a lead.
    for (std::string bad : {"\xFF"s, "\xC3"s, "\xC0\xAF"s, "\xED\xA0\x80"s, "\xF4\x90\x80\x80"s,
                            "\xE2\x82"s, "\x80"s}) {
        EXPECT_FALSE(duduvavi::is_valid_utf8(bad));
    }
}
