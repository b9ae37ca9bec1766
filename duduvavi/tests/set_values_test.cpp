/*
 * Checks the functions that turn user text into the value bytes of the name and address blocks.
 * Both put the qualifier 00 01 in front and return no value for text they refuse. The name is
 * normalised before it is checked, while the addresses are taken exactly as written.
 */
#include "set_values.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "bytes.h"

using namespace std::string_literals;

TEST(NameOfStationValue, NormalisesThenChecksTheName) {
    struct Case {
        std::string name;
        std::optional<std::string> sent;
    };
    // Two leading NUL bytes go first, then white space at both ends, then the check. In "
    // \0\0plc-1" the blank comes before the NULs, so they are not removed and the name is refused.
    // Upper-case letters after the first character are lowered, but a name that starts with one is
    // refused.
    const Case cases[] = {
        {"plc-1", "plc-1"},
        {"\0\0plc-1"s, "plc-1"},
        {" \0\0plc-1"s, std::nullopt},
        {"\0\0 plc-1\t"s, "plc-1"},
        {"  plc-1\xE3\x80\x80", "plc-1"},
        {"pLC-X.2", "plc-x.2"},
        {"a", "a"},
        {"Plc", std::nullopt},
        {"1plc", std::nullopt},
        {"plc_1", std::nullopt},
        {"plc 1", std::nullopt},
        {"plc-1\0"s, std::nullopt},
        {"pl\xC3\xA4", std::nullopt},
        {"", std::nullopt},
        {"\0\0"s, std::nullopt},
    };
    for (const auto& c : cases) {
        auto value = duduvavi::name_of_station_value(c.name);
        if (!c.sent) {
            EXPECT_FALSE(value) << c.name;
            continue;
        }
        EXPECT_EQ(value, concat({bytes({0x00, 0x01}), text_bytes(*c.sent)})) << c.name;
    }
}

TEST(IpParameterValue, TakesFourNumbersUpTo255EachWithUpToThreeDigits) {
    struct Case {
        const char* ip;
        bool accepted;
    };
    // Leading zeros are allowed up to three digits, so 007 passes and 0001 does not. Unlike with
    // names, surrounding white space is not trimmed, and even a final line break is refused.
    const Case cases[] = {
        {"192.168.0.10", true}, {"0.0.0.0", true},     {"255.255.255.255", true},
        {"007.07.7.0", true},   {"256.1.1.1", false},  {"1.2.3", false},
        {"1.2.3.4.5", false},   {" 1.2.3.4", false},   {"1.2.3.4 ", false},
        {"1.2.3.4\n", false},   {"0001.2.3.4", false}, {"+1.2.3.4", false},
        {"1..3.4", false},      {"1.2.3.", false},     {"", false},
    };
    for (const auto& c : cases) {
        // The same text takes each of the three positions in turn, with valid values in the other
        // two, so address, mask and gateway must follow the same rule.
        EXPECT_EQ(duduvavi::ip_parameter_value(c.ip, "255.255.255.0", "0.0.0.0").has_value(),
                  c.accepted)
            << c.ip;
        EXPECT_EQ(duduvavi::ip_parameter_value("10.0.0.1", c.ip, "0.0.0.0").has_value(), c.accepted)
            << c.ip;
        EXPECT_EQ(duduvavi::ip_parameter_value("10.0.0.1", "255.0.0.0", c.ip).has_value(),
                  c.accepted)
            << c.ip;
    }
}

TEST(IpParameterValue, WritesQualifierAddressMaskGateway) {
    EXPECT_EQ(duduvavi::ip_parameter_value("192.168.001.010", "255.0.255.0", "192.168.0.1"),
              bytes({0x00, 0x01, 0xC0, 0xA8, 0x01, 0x0A, 0xFF, 0x00, 0xFF, 0x00, 0xC0, 0xA8, 0x00,
                     0x01}));
}
