#pragma once

// A command that reads a device over UDP (interface, ip), called through the handler against
// the fake engine with a short limit.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "command_handler.h"
#include "fake_engine.h"

namespace qlr::testing {

inline const Json kUdpArguments = {{"interface", "qveth-a"}, {"ip", "192.168.0.50"}};

class UdpCommandCase : public ::testing::Test {
  protected:
    explicit UdpCommandCase(std::string command) : command_(std::move(command)) {}

    void TearDown() override { EXPECT_TRUE(engine->wait_idle()); }

    ReplyProbe& call(const Json& arguments = kUdpArguments) {
        auto& probe = *probes.emplace_back(std::make_unique<ReplyProbe>());
        handler.handle(command_, arguments, probe.reply());
        EXPECT_TRUE(probe.wait());
        return probe;
    }

    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
    std::vector<std::unique_ptr<ReplyProbe>> probes;  // outlive the workers
    CommandHandler handler{engine, [] { return std::vector<duduvavi::HostInterface>{}; },
                           std::chrono::milliseconds(200)};

  private:
    std::string command_;
};

}  // namespace qlr::testing
