// The command read_topology: its record, its rejections and its limit.

#include <future>

#include <gtest/gtest.h>

#include "udp_command_case.h"

namespace qlr {
namespace {

using testing::FakeEngine;
using testing::UdpCommandCase;

// The fixture supplies the command name; the tests set what the engine gives and then use call()
// from the base.
class ReadTopology : public UdpCommandCase {
  protected:
    ReadTopology() : UdpCommandCase("read_topology") {}
};

TEST_F(ReadTopology, ResolvesWithThePortsInOrderAndTheTextsCleaned) {
    engine->on_topology = [](const FakeEngine::Texts&) {
        // The three ports cover a full one, one with peers and no optional values, and one with an
        // empty name. The second name is built with its length, 11, to keep the leading NUL.
        return std::vector<duduvavi::PortData>{
            {0, 0x8001, "port-001", {}, 0x0000, 0x0001, 3},
            {0,
             0x8002,
             std::string("\0 port-002\t", 11),
             {{"port-001", "\u00a0peer-io ", {0x02, 0, 0, 0, 0xCC, 0x01}},
              {"\xff", "\u202eevil", {}}},
             std::nullopt,
             std::nullopt,
             std::nullopt},
            {0, 0x8003, "", {}, 0x0010, 0x0302, std::nullopt}};
    };
    auto& probe = call();
    ASSERT_TRUE(probe.resolved()) << probe.text();
    // The subslot is written in decimal, 0x8001 as 32769. A mau_type of 0 stays 0, and only an
    // absent one is null. Link 0x0001 gives "up", 0x0302 "down", an absent one null. U+202E is not
    // white space, so cleaning keeps it; its line is an ordinary literal because a raw one would
    // not turn the escape into the character. A peer without a MAC gets six zero bytes.
    EXPECT_EQ(probe.text(),
              R"({"ports":[{"subslot":32769,"port_id":"port-001","peers":[],"mau_type":0,)"
              R"("link":"up"},{"subslot":32770,"port_id":"port-002","peers":[{"port_id":)"
              R"("port-001","chassis_id":"peer-io","mac":"02:00:00:00:cc:01"},{"port_id":"�",)"
              "\"chassis_id\":\"\u202eevil\","
              R"("mac":"00:00:00:00:00:00"}],"mau_type":null,"link":null},)"
              R"({"subslot":32771,"port_id":"","peers":[],"mau_type":16,"link":"down"}]})");
    EXPECT_EQ(engine->recorded(),
              std::vector<FakeEngine::Texts>({{"read_topology", "qveth-a", "192.168.0.50"}}));
}

TEST_F(ReadTopology, RejectionsNameTheCommand) {
    engine->on_topology = [](const FakeEngine::Texts&) {
        return duduvavi::Result<std::vector<duduvavi::PortData>>(
            duduvavi::Error{"No response received"});
    };
    auto& failed = call();
    EXPECT_FALSE(failed.resolved());
    EXPECT_EQ(failed.value(), Json("Read topology failed: No response received"));

    auto& missing = call(Json{{"ip", "192.168.0.50"}});
    EXPECT_EQ(missing.value(), Json("invalid args `interface` for command `read_topology`: "
                                    "command read_topology missing required key interface"));
    // The call without an interface was rejected before it reached the engine.
    EXPECT_EQ(engine->calls(), 1);
}

TEST_F(ReadTopology, AReadStillRunningAtTheLimitGetsTheTimeoutTextOnce) {
    std::promise<void> release;
    auto released = release.get_future().share();
    // The read blocks until the test releases it, so the only reply that can come first is the one
    // from the limit.
    engine->on_topology = [released](const FakeEngine::Texts&) {
        released.wait();
        return std::vector<duduvavi::PortData>{};
    };
    auto& probe = call();
    EXPECT_FALSE(probe.resolved());
    EXPECT_EQ(probe.value(), Json("Read topology timeout after 10 seconds"));
    // Release first, then wait: once the engine is idle the late, empty list has had its chance to
    // answer, and the count below shows that it did not.
    release.set_value();
    EXPECT_TRUE(engine->wait_idle());
    EXPECT_EQ(probe.answers(), 1);
}

}  // namespace
}  // namespace qlr
