/*
 * Runs the command line in-process against a fake engine and a fixed interface list, then compares
 * the exit status and the exact text on both streams. The fixture owns one handler with a short
 * time limit and counts interface listings, while the engine counts its own calls; together they
 * show whether a command line reached the handler. Each run clears both streams first, so the
 * checks after it see that run alone.
 */
#include "cli.h"

#include <sstream>

#include <gtest/gtest.h>

#include "fake_engine.h"

namespace qlr {
namespace {

using testing::FakeEngine;

class Cli : public ::testing::Test {
protected:
    // A call that timed out is still running in the engine when run returns; waiting here keeps it
    // from reaching past its own test.
    void TearDown() override { EXPECT_TRUE(engine->wait_idle()); }

    int run(std::vector<std::string_view> words) {
        out.str("");
        err.str("");
        return run_cli(words, handler, out, err);
    }

    // Declared before the handler, which is built from it; members are initialised in order of
    // declaration.
    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
    // Raised by the handler's lister below, so 0 proves that no command asked for the interfaces.
    int listings = 0;
    // The limit of 200 ms keeps the timeout test short.
    CommandHandler handler{engine,
                           [this] {
                               ++listings;
                               return std::vector<duduvavi::HostInterface>{
                                   {"veth0", "", std::array<std::uint8_t, 6>{2, 0, 0, 0, 0xaa, 1},
                                    {{"10.9.0.1", 24}}, 0}};
                           },
                           std::chrono::milliseconds(200)};
    std::ostringstream out;
    std::ostringstream err;
};

TEST_F(Cli, AResolvedValueGoesToStandardOutput) {
    EXPECT_EQ(run({"get_interfaces"}), 0);
    EXPECT_EQ(out.str(), R"([{"name":"veth0","description":"","mac":"02:00:00:00:aa:01","ips":["10.9.0.1/24"]}])"
                         "\n");
    EXPECT_EQ(err.str(), "");
    // A key the command does not know is ignored, not rejected.
    EXPECT_EQ(run({"get_interfaces", R"({"ignored": 1})"}), 0);

    EXPECT_EQ(run({"set_name_and_ip_configuration",
                   R"({"interface":"veth0","mac":"02:00:00:00:00:01","name":"plc","ip":"10.0.0.5",)"
                   R"("netmask":"255.0.0.0","gateway":"0.0.0.0"})"}),
              0);
    EXPECT_EQ(out.str(), "\"Code 00: Set successful\"\n");
    // The values are not checked for form on this path: "m" and "i" reach the fake engine, and the
    // answer is a plain true where the combined set above gives a text.
    EXPECT_EQ(run({"set_ip", R"({"interface":"veth0","mac":"m","ip":"i","netmask":"n","gateway":"g"})"}), 0);
    EXPECT_EQ(out.str(), "true\n");
    EXPECT_EQ(run({"scan_devices", R"({"interface":"veth0"})"}), 0);
    EXPECT_EQ(out.str(), "[]\n");
}

TEST_F(Cli, ARejectionGoesToStandardErrorWithStatusOne) {
    EXPECT_EQ(run({"nope"}), 1);
    EXPECT_EQ(out.str(), "");
    // The quotes belong to the output: a rejection is printed as a JSON string.
    EXPECT_EQ(err.str(), "\"Command nope not found\"\n");

    EXPECT_EQ(run({"scan_devices"}), 1);  // no argument object: an empty one
    EXPECT_EQ(err.str(), "\"invalid args `interface` for command `scan_devices`: command "
                         "scan_devices missing required key interface\"\n");

    // The engine's error text comes back behind the prefix "Scan failed: ". The interface has to
    // be given, or the argument check would reject the call before the engine is asked.
    engine->on_identify = [](const FakeEngine::Texts&) {
        return duduvavi::Result<std::vector<duduvavi::Device>>(duduvavi::Error{"no such interface"});
    };
    EXPECT_EQ(run({"scan_devices", R"({"interface":"nope0"})"}), 1);
    EXPECT_EQ(err.str(), "\"Scan failed: no such interface\"\n");
    EXPECT_EQ(out.str(), "");
}

TEST_F(Cli, ATimeoutIsARejection) {
    // Sleeps 500 ms against the limit of 200 ms, so the timeout answers first and the later
    // success is not what gets printed.
    engine->on_set = [](const FakeEngine::Texts&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        return std::string("Code 00: Set successful");
    };
    EXPECT_EQ(run({"set_name_of_station", R"({"interface":"i","mac":"m","name":"n"})"}), 1);
    // The wording is fixed: it says 10 seconds although the limit here is 200 ms.
    EXPECT_EQ(err.str(), "\"Set name of station timeout after 10 seconds\"\n");
}

TEST_F(Cli, UsageErrorsExitWithTwoAndDoNotCallTheHandler) {
    // In order: no word, three words, cut-off JSON, no JSON at all, an array, a string, null, an
    // empty argument, and help with a second word. The first two fail on the count, the array,
    // string and null on their type, the others in the parser.
    const std::vector<std::vector<std::string_view>> bad = {
        {},
        {"get_interfaces", "{}", "{}"},
        {"scan_devices", R"({"interface":)"},
        {"scan_devices", "interface=eth0"},
        {"scan_devices", R"(["eth0"])"},
        {"scan_devices", R"("eth0")"},
        {"scan_devices", "null"},
        {"scan_devices", ""},
        {"--help", "scan_devices"},
    };
    for (const auto& words : bad) {
        EXPECT_EQ(run(words), 2);
        EXPECT_EQ(out.str(), "");
        EXPECT_NE(err.str().find("usage: quillora-dcp <command> ['<json arguments>']"),
                  std::string::npos);
    }
    // Checked once after the loop, as both counters add up over all the runs.
    EXPECT_EQ(listings, 0);
    EXPECT_EQ(engine->calls(), 0);
}

TEST_F(Cli, HelpListsTheFiveCommandsAndTheirArguments) {
    for (std::string_view flag : {"--help", "-h"}) {
        EXPECT_EQ(run({flag}), 0);
        EXPECT_EQ(err.str(), "");
        const std::string text = out.str();
        // The first entry has no spacing or line end because its row in the help shows "(none)"
        // instead of keys. The commands not named here are checked in the next test.
        for (const char* line :
             {"get_interfaces", "scan_devices                    interface\n",
              "set_ip                          interface, mac, ip, netmask, gateway\n",
              "set_name_of_station             interface, mac, name\n",
              "set_name_and_ip_configuration   interface, mac, name, ip, netmask, gateway\n"}) {
            EXPECT_NE(text.find(line), std::string::npos) << line;
        }
    }
    EXPECT_EQ(listings, 0);
}

TEST_F(Cli, TheDeviceActionsPrintTheirAnswers) {
    EXPECT_EQ(run({"--help"}), 0);
    for (const char* line : {"get_device_details              interface, mac\n",
                             "flash_led                       interface, mac\n",
                             "reset_to_factory                interface, mac\n",
                             "read_identification             interface, ip\n",
                             "read_topology                   interface, ip\n"}) {
        // The stream still holds the help text, since no other run has cleared it yet.
        EXPECT_NE(out.str().find(line), std::string::npos) << line;
    }
    EXPECT_EQ(run({"flash_led", R"({"interface":"veth0","mac":"02:00:00:00:00:01"})"}), 0);
    EXPECT_EQ(out.str(), "\"Code 00: Set successful\"\n");
    // With no handler set for it, the fake engine finds no device, and the missing answer becomes
    // a rejection.
    EXPECT_EQ(run({"get_device_details", R"({"interface":"veth0","mac":"02:00:00:00:00:01"})"}), 1);
    EXPECT_EQ(err.str(), "\"No response received\"\n");
}

}  // namespace
}  // namespace qlr
