/*
 * Tests reading one block from the front of a byte sequence, and the step from one block to the
 * next. The parse cases compare whole records; the others cover truncated input and odd lengths.
 */
#include "dcpblock.h"

#include <gtest/gtest.h>

#include "bytes.h"

using duduvavi::DCPBlock;

TEST(DCPBlockParse, ReadsTheFirstBlockWithItsBlockInfo) {
    struct Case {
        const char* what;
        Bytes input;
        DCPBlock expected;
    };
    // The fourth field repeats the first two value bytes: 02 02 00 gives 0x0202 and stays whole in
    // the value. With length 0 those two bytes are read from behind the length, though the value
    // is empty.
    const Case cases[] = {
        {"name of station, odd length",
         bytes({0x02, 0x02, 0x00, 0x07, 0x00, 0x00, 0x70, 0x6C, 0x63, 0x2D, 0x31, 0x00}),
         {2, 2, 7, 0x0000, bytes({0x00, 0x00, 0x70, 0x6C, 0x63, 0x2D, 0x31})}},
        {"control block",
         bytes({0x05, 0x04, 0x00, 0x03, 0x02, 0x02, 0x00, 0x00}),
         {5, 4, 3, 0x0202, bytes({0x02, 0x02, 0x00})}},
        {"empty value still needs six bytes",
         bytes({0xFF, 0xFF, 0x00, 0x00, 0xAB, 0xCD}),
         {0xFF, 0xFF, 0, 0xABCD, {}}},
        {"bytes after the block are left alone",
         bytes({0x02, 0x01, 0x00, 0x02, 0x00, 0x00, 0x05, 0x04, 0x00, 0x03}),
         {2, 1, 2, 0x0000, bytes({0x00, 0x00})}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DCPBlock::parse(c.input), c.expected) << c.what;
    }
}

TEST(DCPBlockParse, RefusesBlocksThatRunPastTheInput) {
    Bytes block = bytes({0x01, 0x02, 0x00, 0x0E, 0x00, 0x01, 0xC0, 0xA8, 0x00, 0x0A, 0xFF, 0xFF,
                         0xFF, 0x00, 0xC0, 0xA8, 0x00, 0x01});
    ASSERT_TRUE(DCPBlock::parse(block));
    for (std::size_t size = 0; size < block.size(); ++size) {
        Bytes truncated(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_FALSE(DCPBlock::parse(truncated)) << size;
    }
    // The length claims 65535 bytes where two follow.
    EXPECT_FALSE(DCPBlock::parse(bytes({0x02, 0x02, 0xFF, 0xFF, 0x00, 0x00})));
}

TEST(DCPBlockStep, CountsThePaddingOfOddValues) {
    // Four header bytes plus the length rounded up to even: 3 gives 4 + 4 = 8. The last case needs
    // more than 16 bits.
    EXPECT_EQ(duduvavi::block_step(0), 4u);
    EXPECT_EQ(duduvavi::block_step(3), 8u);
    EXPECT_EQ(duduvavi::block_step(14), 18u);
    EXPECT_EQ(duduvavi::block_step(0xFFFF), 0x10004u);
}
