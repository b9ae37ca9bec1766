// The command read_identification: its record, its rejections and its limit.

#include <future>

#include <gtest/gtest.h>

#include "udp_command_case.h"

namespace qlr {
namespace {

using testing::FakeEngine;
using testing::UdpCommandCase;

class ReadIdentification : public UdpCommandCase {
  protected:
    ReadIdentification() : UdpCommandCase("read_identification") {}
};

TEST_F(ReadIdentification, ResolvesWithTheRecordsFieldsInOrderAndTheTextsCleaned) {
    // The handler must be set before call(), which starts the read and returns only once a reply
    // has come or its own wait has ended.
    engine->on_identification = [](const FakeEngine::Texts&) {
        // The serial number is built with its length, 9, because a plain literal would end at the
        // first NUL. The numbers are in hex here and decimal in the record: 0x0493 = 4 * 256 + 9 *
        // 16 + 3 = 1171.
        return duduvavi::Identification{.vendor_id = 0x0493,
                                        .order_id = "12345 Abcdefghijk   ",
                                        .serial_number = std::string("\0\0 007\t  ", 9),
                                        .hardware_revision = 3,
                                        .software_revision = "V0.2.0",
                                        .revision_counter = 1,
                                        .profile_id = 0x1234,
                                        .profile_specific_type = 0x5678,
                                        .im_version = "1.1",
                                        .im_supported = 0x000E,
                                        .tag_function = "\u00a0my function\u00a0 ",
                                        .tag_location = "my location   ",
                                        .installation_date = "2022-03-01 10:03",
                                        .descriptor = "\xff\xfe"};
    };
    auto& probe = call();
    ASSERT_TRUE(probe.resolved()) << probe.text();
    // Cleaning takes the NULs, spaces and tab around 007 and the no-break spaces around the
    // function text. The two descriptor bytes are not UTF-8, and each becomes one U+FFFD.
    EXPECT_EQ(probe.text(),
              R"({"vendor_id":1171,"order_id":"12345 Abcdefghijk","serial_number":"007",)"
              R"("hardware_revision":3,"software_revision":"V0.2.0","revision_counter":1,)"
              R"("profile_id":4660,"profile_specific_type":22136,"im_version":"1.1",)"
              R"("im_supported":14,"tag_function":"my function","tag_location":"my location",)"
              R"("installation_date":"2022-03-01 10:03","descriptor":"��"})");
    // One entry also means one call, with the interface before the ip.
    EXPECT_EQ(engine->recorded(), std::vector<FakeEngine::Texts>(
                                      {{"read_identification", "qveth-a", "192.168.0.50"}}));
}

TEST_F(ReadIdentification, RejectionsNameTheCommand) {
    engine->on_identification = [](const FakeEngine::Texts&) {
        return duduvavi::Result<duduvavi::Identification>(
            duduvavi::Error{"No response received"});
    };
    auto& failed = call();
    EXPECT_FALSE(failed.resolved());
    EXPECT_EQ(failed.value(), Json("Read identification failed: No response received"));

    // The earlier `failed` stays valid through further calls: the fixture keeps a pointer to each
    // probe, so growth of the vector does not move the probes.
    auto& missing = call(Json{{"interface", "qveth-a"}});
    EXPECT_EQ(missing.value(), Json("invalid args `ip` for command `read_identification`: "
                                    "command read_identification missing required key ip"));
    // This number is the fixture's IPv4 address as a 32-bit integer. It is refused by its type and
    // not converted.
    auto& number = call(Json{{"interface", "qveth-a"}, {"ip", 3232235570}});
    EXPECT_EQ(number.value(), Json("invalid args `ip` for command `read_identification`: "
                                   "invalid type: number, expected a string"));
    // Only the first call reached the engine; the two with bad arguments were rejected before it.
    EXPECT_EQ(engine->calls(), 1);
}

TEST_F(ReadIdentification, AReadStillRunningAtTheLimitGetsTheTimeoutTextOnce) {
    std::promise<void> release;
    // A shared future can be copied into the handler, and the read blocks on it until the test
    // lets go, whatever the speed of the machine.
    auto released = release.get_future().share();
    engine->on_identification = [released](const FakeEngine::Texts&) {
        released.wait();
        return duduvavi::Identification{};
    };
    auto& probe = call();
    EXPECT_FALSE(probe.resolved());
    // The fixture sets the limit to 200 ms, yet the text says 10 seconds: the wording does not
    // follow the limit in use.
    EXPECT_EQ(probe.value(), Json("Read identification timeout after 10 seconds"));
    // The release has to come before wait_idle, here and in TearDown, since the blocked read
    // cannot end without it.
    release.set_value();
    EXPECT_TRUE(engine->wait_idle());
    // The late result of the read must not become a second answer.
    EXPECT_EQ(probe.answers(), 1);
}

}  // namespace
}  // namespace qlr
