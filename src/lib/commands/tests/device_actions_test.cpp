// The commands on one device: get_device_details, flash_led and reset_to_factory.

#include <future>

#include <gtest/gtest.h>

#include "command_handler.h"
#include "fake_engine.h"

namespace qlr {
namespace {

using namespace std::chrono_literals;
using testing::FakeEngine;
using testing::ReplyProbe;

// The arguments call() sends unless a test passes its own; the engine's records are checked
// against the same two texts.
const Json kArguments = {{"interface", "qveth-a"}, {"mac", "02:00:00:00:bb:01"}};

// What one command is expected to answer on failure and on timeout, so that one loop can check all
// three commands.
struct Action {
    const char* name;
    const char* failure_prefix;
    const char* timeout_text;
};
// The timeout texts name 10 seconds although the fixture hands the handler 200ms: the wording is
// fixed and does not follow the value passed.
const Action kActions[] = {
    {"get_device_details",
     "Get device details failed: ", "Get device details timeout after 10 seconds"},
    {"flash_led", "Flash LED failed: ", "Flash LED timeout after 10 seconds"},
    {"reset_to_factory", "Reset to factory failed: ", "Reset to factory timeout after 10 seconds"},
};

class DeviceActions : public ::testing::Test {
  protected:
    // Workers may still run when the test body ends and they use the engine and the probes, so
    // each test ends by waiting for them.
    void TearDown() override { EXPECT_TRUE(engine->wait_idle()); }

    // Sends one command and waits for its first answer. The probe is held by pointer because its
    // reply keeps the probe's address, which must stay the same while the vector grows; earlier
    // references stay valid for the same reason.
    ReplyProbe& call(const std::string& name, const Json& arguments = kArguments) {
        auto& probe = *probes.emplace_back(std::make_unique<ReplyProbe>());
        handler.handle(name, arguments, probe.reply());
        EXPECT_TRUE(probe.wait()) << name;
        return probe;
    }

    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
    std::vector<std::unique_ptr<ReplyProbe>> probes;  // outlive the workers
    CommandHandler handler{engine, [] { return std::vector<duduvavi::HostInterface>{}; }, 200ms};
};

TEST_F(DeviceActions, DetailsResolveWithTheRecordOfTheDevicesAnswer) {
    engine->on_details = [](const FakeEngine::Texts&) {
        duduvavi::DeviceDetails details;
        details.mac = "02:00:00:00:bb:01";
        // The explicit length of 5 keeps the two leading NULs; without it the string would end at
        // the first one and be empty. The expected "plc" shows that the texts are cleaned on the
        // way out.
        details.name_of_station = std::string("\0\0plc", 5);
        return std::optional<duduvavi::DeviceDetails>(std::move(details));
    };
    auto& probe = call("get_device_details");
    EXPECT_TRUE(probe.resolved());
    EXPECT_EQ(probe.value()["nameofstation"], "plc");
    // The engine's record left vendor_id unset, which must show as null.
    EXPECT_EQ(probe.value()["vendor_id"], nullptr);
    EXPECT_EQ(engine->recorded(), std::vector<FakeEngine::Texts>(
                                      {{"get_device_details", "qveth-a", "02:00:00:00:bb:01"}}));
}

TEST_F(DeviceActions, DetailsWithoutAnAnswerAreRejectedWithNoResponseReceived) {
    // The fake's default details function returns an empty optional, the case of a device that did
    // not answer.
    auto& probe = call("get_device_details");
    EXPECT_FALSE(probe.resolved());
    EXPECT_EQ(probe.value(), Json("No response received"));
}

// Even "No response received" resolves here, whereas get_device_details rejects with the same
// words: for these two commands the engine's text is the result, whatever it says.
TEST_F(DeviceActions, FlashAndResetResolveWithTheVerdictTextUnchanged) {
    for (const char* verdict :
         {"Code 00: Set successful", "Code 02: Suboption unsupported or no DataSet available",
          "unknown", "No response received"}) {
        engine->on_control = [verdict](const FakeEngine::Texts&) { return std::string(verdict); };
        for (const char* name : {"flash_led", "reset_to_factory"}) {
            auto& probe = call(name);
            EXPECT_TRUE(probe.resolved()) << name;
            EXPECT_EQ(probe.value(), Json(verdict)) << name;
        }
        EXPECT_TRUE(engine->wait_idle());
    }
    // Each call is answered before the next one is sent, so the records are in call order and the
    // first verdict's two calls come first.
    EXPECT_EQ(engine->recorded()[0],
              FakeEngine::Texts({"flash_led", "qveth-a", "02:00:00:00:bb:01"}));
    EXPECT_EQ(engine->recorded()[1],
              FakeEngine::Texts({"reset_to_factory", "qveth-a", "02:00:00:00:bb:01"}));
}

TEST_F(DeviceActions, AFatalEngineErrorIsRejectedWithTheCommandsFailureText) {
    // Both functions are set because get_device_details runs on_details and the other two commands
    // run on_control.
    engine->on_details = [](const FakeEngine::Texts&) {
        return duduvavi::Result<std::optional<duduvavi::DeviceDetails>>(
            duduvavi::Error{"No interface named qveth-a"});
    };
    engine->on_control = [](const FakeEngine::Texts&) {
        return duduvavi::Result<std::string>(duduvavi::Error{"No interface named qveth-a"});
    };
    for (const auto& action : kActions) {
        auto& probe = call(action.name);
        EXPECT_FALSE(probe.resolved());
        EXPECT_EQ(probe.value(),
                  Json(std::string(action.failure_prefix) + "No interface named qveth-a"));
    }
}

TEST_F(DeviceActions, AJobStillRunningAtTheLimitGetsTheTimeoutText) {
    // Holds the workers inside the engine until the test lets go. The future is shared because
    // several workers wait on it, each function holding its own copy.
    std::promise<void> release;
    auto opened = release.get_future().share();
    engine->on_details = [opened](const FakeEngine::Texts&) {
        opened.wait();
        return std::optional<duduvavi::DeviceDetails>();
    };
    engine->on_control = [opened](const FakeEngine::Texts&) {
        opened.wait();
        return std::string("Code 00: Set successful");
    };
    for (const auto& action : kActions) {
        auto& probe = call(action.name);
        EXPECT_FALSE(probe.resolved());
        EXPECT_EQ(probe.value(), Json(action.timeout_text));
    }
    // Must come before the wait below, which would otherwise run into its limit with the workers
    // still blocked.
    release.set_value();
    EXPECT_TRUE(engine->wait_idle());
    for (const auto& probe : probes) {
        // The late results arrive after the timeout was answered and must be dropped, so the count
        // stays at one.
        EXPECT_EQ(probe->answers(), 1);
    }
}

TEST_F(DeviceActions, BadArgumentsAreRejectedBeforeAnyWork) {
    for (const auto& action : kActions) {
        const std::string name = action.name;
        auto& missing = call(name, Json{{"interface", "qveth-a"}});
        EXPECT_EQ(missing.value(), Json("invalid args `mac` for command `" + name + "`: command " +
                                        name + " missing required key mac"));
        auto& number = call(name, Json{{"interface", 1}, {"mac", "02:00:00:00:bb:01"}});
        EXPECT_EQ(number.value(), Json("invalid args `interface` for command `" + name +
                                       "`: invalid type: number, expected a string"));
    }
    // None of the six bad calls, two for each command, may have reached the engine.
    EXPECT_EQ(engine->calls(), 0);
}

}  // namespace
}  // namespace qlr
