/*
 * Checks the JSON of the device details against the engine's record, with no engine or handler
 * involved. Two builders supply the input, one with only the MAC and one with every field set, and
 * the tests change single fields of the full one. Comparing the compact text also pins the order
 * of the members, which a comparison by key would miss.
 */
#include <gtest/gtest.h>

#include "records.h"

namespace qlr {
namespace {

using namespace std::string_literals;

duduvavi::DeviceDetails bare() {
    duduvavi::DeviceDetails details;
    details.mac = "02:00:00:00:bb:01";
    return details;
}

duduvavi::DeviceDetails configured() {
    auto details = bare();
    // The s suffix makes std::string literals that keep embedded NULs; as a plain C string the
    // family below would be empty.
    details.name_of_station = " plc-1\n"s;
    details.family = "\0\0ET 200SP"s;
    details.ip = duduvavi::IpSetting{"192.168.0.10", "255.255.255.0", "192.168.0.1", 0x0001};
    // Hex here, decimal in the expected text: 0x002A is 42, 0x0313 is 787 and the instance 0x0100
    // is 256.
    details.vendor_id = 0x002A;
    details.device_id = 0x0313;
    details.roles = 0x0F;
    details.instance = 0x0100;
    details.options = std::vector<duduvavi::OptionPair>{{1, 2}, {2, 2}, {5, 3}};
    return details;
}

TEST(DeviceDetailsRecord, WritesEveryMemberInOrderWithCleanedTexts) {
    EXPECT_EQ(to_compact_text(to_device_details_json(configured())),
              R"({"mac":"02:00:00:00:bb:01","nameofstation":"plc-1","family":"ET 200SP",)"
              R"("ip":"192.168.0.10","netmask":"255.255.255.0","gateway":"192.168.0.1",)"
              R"("ip_origin":"manual","ip_conflict":false,"vendor_id":42,"device_id":787,)"
              R"("roles":["io-device","io-controller","io-multidevice","pn-supervisor"],)"
              R"("instance":256,"options":[[1,2],[2,2],[5,3]]})");
}

TEST(DeviceDetailsRecord, WhatTheDeviceDidNotGiveIsEmptyOrNull) {
    EXPECT_EQ(to_compact_text(to_device_details_json(bare())),
              R"({"mac":"02:00:00:00:bb:01","nameofstation":"","family":"","ip":"",)"
              R"("netmask":"","gateway":"","ip_origin":"none","ip_conflict":false,)"
              R"("vendor_id":null,"device_id":null,"roles":[],"instance":null,"options":[]})");
}

TEST(DeviceDetailsRecord, TheIpBlockInfoSaysHowTheAddressWasSetAndWhetherItConflicts) {
    struct Case {
        std::uint16_t block_info;
        const char* origin;
        bool conflict;
    };
    // Covers the origin bits with and without the conflict bit 0x0080. 0x0003 sets both origin
    // bits and DHCP wins; 0xFF7C sets every bit except those three, so nothing may be reported.
    const Case cases[] = {
        {0x0000, "none", false}, {0x0001, "manual", false}, {0x0002, "dhcp", false},
        {0x0080, "none", true},  {0x0081, "manual", true},  {0x0082, "dhcp", true},
        {0x0003, "dhcp", false}, {0xFF7C, "none", false},
    };
    for (const auto& c : cases) {
        auto details = configured();
        // The dereference relies on configured() having set ip.
        details.ip->block_info = c.block_info;
        auto json = to_device_details_json(std::move(details));
        EXPECT_EQ(json["ip_origin"], c.origin) << c.block_info;
        EXPECT_EQ(json["ip_conflict"], c.conflict) << c.block_info;
    }
}

TEST(DeviceDetailsRecord, RolesFollowTheLowFourBits) {
    auto details = configured();
    details.roles = 0xF2;  // io-controller and bits this tool does not name
    EXPECT_EQ(to_device_details_json(std::move(details))["roles"], Json::array({"io-controller"}));
}

}  // namespace
}  // namespace qlr
