/*
 * Checks how what the engine reports becomes the JSON text the page gets. Device texts are
 * stripped at the ends and put into a record with a fixed member order, host interfaces are
 * filtered and converted, and the compact writer turns either into one line of UTF-8. The tests
 * share no state, and most compare whole texts, so a change in member order, spacing or letter
 * case fails them.
 */
#include "records.h"

#include <gtest/gtest.h>

#include "interface_flags.h"

namespace qlr {
namespace {

using namespace std::string_literals;

// Conversion of a Device: leading NULs first, then White_Space at both ends.
TEST(CleanText, FollowsThePartsTable) {
    // Both members are std::string, and rows with a NUL use the s suffix: from a plain literal the
    // string would end at the first NUL and the row would test an empty text.
    struct Case {
        std::string in;
        std::string out;
    };
    // The two steps run once each and in this order. "\0\0 plc-1 \n" loses its NULs, then the
    // space in front and the two characters at the end. In " \0plc-1" the first step finds no NUL
    // at the start, the second takes the space, and the NUL now in front stays.
    const Case cases[] = {
        {"\0\0plc-1"s, "plc-1"},
        {"\0\x01plc-1"s, "\x01plc-1"s},           // only NULs go at the start
        {" 192.168.0.1 ", "192.168.0.1"},
        {" \t\n\v\f\r ", ""},                      // white space only
        {"plc-1\0\0"s, "plc-1\0\0"s},              // NULs at the end stay
        {" \0plc-1"s, "\0plc-1"s},                 // a NUL after leading white space stays
        {"\0\0 plc-1 \n"s, "plc-1"},
        {"\0\0"s, ""},
        {"", ""},
        {"plc 1  x", "plc 1  x"},                  // inside the text nothing changes
        {"\xC2\xA0plc\xE3\x80\x80", "plc"},        // U+00A0, U+3000
        {"\xC2\x85x\xE2\x80\xA8", "x"},            // U+0085, U+2028
        {"\xE1\x9A\x80x\xE2\x80\xAF\xE2\x81\x9F", "x"},  // U+1680; U+202F, U+205F
        {"\xE2\x80\x8Bplc", "\xE2\x80\x8Bplc"},    // U+200B is not White_Space
        {"\xEF\xBB\xBFplc", "\xEF\xBB\xBFplc"},    // U+FEFF neither
        {"\xE1\xA0\x8Eplc", "\xE1\xA0\x8Eplc"},    // U+180E neither
        {" \xFFplc ", "\xFFplc"},                  // bytes that are not UTF-8 stay
    };
    for (const auto& c : cases) {
        // PrintToString writes NULs and other unprintable bytes as escapes, so a failing row can
        // be recognised.
        EXPECT_EQ(clean_text(c.in), c.out) << ::testing::PrintToString(c.in);
    }
}

TEST(CleanText, RemovesEveryWhiteSpaceCharacterAtBothEnds) {
    // These are the 25 characters with the Unicode property White_Space. Those above U+007F take
    // two or three bytes, which have to go together: a partly removed one would leave broken
    // UTF-8.
    const char* white[] = {"\t", "\n", "\v", "\f", "\r", " ", "\xC2\x85", "\xC2\xA0",
                           "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82",
                           "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
                           "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
                           "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F",
                           "\xE3\x80\x80"};
    for (const char* w : white) {
        // The NUL in front makes both steps work on each input, and only the letter may be left.
        EXPECT_EQ(clean_text(std::string("\0"s) + w + "a" + w), "a") << ::testing::PrintToString(w);
    }
}

TEST(SerializableDevice, ConvertsEveryFieldAndWritesMembersInOrder) {
    // The name and the family start with NULs and the ip has spaces around it, so the text below
    // shows the cleaning in each of them.
    duduvavi::Device device{"02:00:00:00:00:01", "\0\0plc-1"s, " 10.0.0.5 ", "255.255.255.0",
                            "0.0.0.0", "\0\0Quillora DevSim"s};
    Json json = to_serializable_device(std::move(device));
    EXPECT_EQ(to_compact_text(json),
              R"({"mac":"02:00:00:00:00:01","nameofstation":"plc-1","ip":"10.0.0.5",)"
              R"("netmask":"255.255.255.0","gateway":"0.0.0.0","family":"Quillora DevSim"})");
}

TEST(SerializableDevice, EmptyTextsStayEmpty) {
    // A device without any data gives empty strings, not null, and no member is left out.
    Json json = to_serializable_device(duduvavi::Device{});
    EXPECT_EQ(to_compact_text(json),
              R"({"mac":"","nameofstation":"","ip":"","netmask":"","gateway":"","family":""})");
}

// Builds an interface that is up, with no MAC and no addresses unless told otherwise. The
// description is an empty string, which is why the records below show "" for it.
duduvavi::HostInterface host(std::string name, unsigned flags = IFF_UP,
                             std::optional<std::array<std::uint8_t, 6>> mac = std::nullopt,
                             std::vector<duduvavi::InterfaceAddress> addresses = {}) {
    return {std::move(name), "", mac, std::move(addresses), flags};
}

TEST(NetworkInterface, PartsExampleIsWrittenByteForByte) {
    // Each MAC byte is written as two lower-case digits, so 0x0a gives 0a, and the prefix length
    // follows the address after a slash.
    Json json = to_network_interface(
        host("en0", IFF_UP, std::array<std::uint8_t, 6>{0x3c, 0x22, 0xfb, 0x0a, 0x0b, 0xff},
             {{"192.168.1.20", 24}}));
    EXPECT_EQ(to_compact_text(json),
              R"({"name":"en0","description":"","mac":"3c:22:fb:0a:0b:ff","ips":["192.168.1.20/24"]})");
}

TEST(NetworkInterface, NoMacIsNullAndNoAddressesAnEmptyArray) {
    Json json = to_network_interface(host("tun0"));
    EXPECT_EQ(to_compact_text(json), R"({"name":"tun0","description":"","mac":null,"ips":[]})");
    // Built directly, a record can lack a description, and that is written as null, unlike the
    // empty one above.
    NetworkInterface no_description{"x", std::nullopt, std::nullopt, {}};
    EXPECT_EQ(to_compact_text(Json(no_description)),
              R"({"name":"x","description":null,"mac":null,"ips":[]})");
}

TEST(NetworkInterface, ListingDropsLoopbackAndKeepsOrderAndAddresses) {
    // The loopback flag alone decides: lo2 is dropped without being up, while eth1 stays with no
    // flags at all. The order of the input is kept and not sorted, so eth1 comes before eth0.
    auto records = to_network_interfaces({
        host("lo", IFF_UP | IFF_LOOPBACK, std::nullopt, {{"127.0.0.1", 8}, {"::1", 128}}),
        host("eth1", 0, std::array<std::uint8_t, 6>{0, 0x1b, 0x1b, 0, 0, 1},
             {{"10.0.0.1", 24}, {"10.0.0.2", 16}, {"fe80::1", 64}}),
        host("br0"),  // down, no address, no MAC: listed all the same
        host("lo2", IFF_LOOPBACK),
        host("eth0", IFF_UP, std::array<std::uint8_t, 6>{0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF}),
    });
    Json json = records;
    EXPECT_EQ(to_compact_text(json),
              R"([{"name":"eth1","description":"","mac":"00:1b:1b:00:00:01",)"
              R"("ips":["10.0.0.1/24","10.0.0.2/16","fe80::1/64"]},)"
              R"({"name":"br0","description":"","mac":null,"ips":[]},)"
              R"({"name":"eth0","description":"","mac":"aa:bb:cc:dd:ee:ff","ips":[]}])");
}

TEST(CompactText, ReplacesBytesThatAreNotUtf8AndKeepsOtherText) {
    // The one bad byte becomes the three bytes of U+FFFD, and the text around it is kept.
    EXPECT_EQ(to_compact_text(Json("eth\xff")), "\"eth\xEF\xBF\xBD\"");
    // Characters outside ASCII go out as plain UTF-8; the quotes and the newline are escaped,
    // which keeps the text on one line.
    EXPECT_EQ(to_compact_text(Json("Gerät \"1\"\n")), "\"Gerät \\\"1\\\"\\n\"");
    EXPECT_EQ(to_compact_text(Json::parse(R"({ "a" : [ 1 , true , null ] })")),
              R"({"a":[1,true,null]})");
}

}  // namespace
}  // namespace qlr
