// The window's side of the raw-channel helper, against a fake helper program: the lifetime of
// the helper (started on first need, restarted after it ended, ended with the client), the
// lines it may send, and what the page sees through the command handler.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <future>

#include <gtest/gtest.h>

#include "command_handler.h"
#include "fake_engine.h"
#include "helper_client.h"

namespace qlr {
namespace {

using namespace std::chrono_literals;
using testing::FakeEngine;
using testing::ReplyProbe;
using State = HelperClient::State;

// Runs a HelperClient against a real child process whose behaviour is picked by its arguments,
// first directly and then behind a CommandHandler, as the page would use it. No process exists
// until the first call is sent. Outcomes arrive through callbacks, so the helpers turn them into
// waits, and what the client logs is collected under a mutex. The log callback points into the
// fixture, so a client must be destroyed before it. Counts and states that settle after an answer
// are polled with a bound instead of being read once.
std::vector<std::string> fake(std::vector<std::string> words) {
    words.insert(words.begin(), FAKE_HELPER);
    return words;
}

// Signal 0 delivers nothing and only asks whether the process exists. A child that has ended but
// was not waited for still counts as existing, so true also means that it was reaped.
bool process_gone(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// The client under test with a log the test reads, and one call's outcome.
class HelperClientTest : public ::testing::Test {
protected:
    std::unique_ptr<HelperClient> start(std::vector<std::string> words) {
        return std::make_unique<HelperClient>(fake(std::move(words)), [this](const std::string& text) {
            std::lock_guard lock(mutex);
            log.push_back(text);
        });
    }

    // The promise sits in a shared_ptr because a std::function needs a copyable callable and a
    // promise can only be moved. The function is static and touches no fixture state, so many
    // threads may use it at once.
    static RelayOutcome call(HelperClient& client, const std::string& command, const Json& arguments) {
        auto outcome = std::make_shared<std::promise<RelayOutcome>>();
        auto future = outcome->get_future();
        client.send(command, arguments, [outcome](RelayOutcome o) { outcome->set_value(std::move(o)); });
        EXPECT_EQ(future.wait_for(10s), std::future_status::ready) << command;
        return future.get();
    }

    // Returns a copy made under the lock, so a test can read the lines while the client goes on
    // logging.
    std::vector<std::string> logged() {
        std::lock_guard lock(mutex);
        return log;
    }

    std::mutex mutex;
    std::vector<std::string> log;
};

TEST_F(HelperClientTest, StartsOnFirstNeedAndCarriesCallsBothWays) {
    auto client = start({"echo"});
    // Building the client starts nothing; a pid of 0 stands for no helper.
    EXPECT_EQ(client->state(), State::not_started);
    EXPECT_EQ(client->helper_pid(), 0);

    const Json arguments = {{"interface", "qveth-a"}, {"extra", {1, 2}}};
    auto outcome = call(*client, "scan_devices", arguments);
    ASSERT_TRUE(std::holds_alternative<RelayedAnswer>(outcome));
    EXPECT_TRUE(std::get<RelayedAnswer>(outcome).resolved);
    // The helper echoes the command and arguments it read, so equality shows that both directions
    // carry them unchanged, nested array included.
    EXPECT_EQ(std::get<RelayedAnswer>(outcome).value,
              (Json{{"command", "scan_devices"}, {"arguments", arguments}}));
    EXPECT_EQ(client->state(), State::running);
    pid_t pid = client->helper_pid();
    EXPECT_GT(pid, 0);

    // Many calls at once on the one helper, each answered with its own value.
    std::vector<std::future<RelayOutcome>> answers;
    for (int i = 0; i < 50; ++i) {
        // launch::async gives each call a thread of its own; with the default policy the calls
        // could be deferred and run one after another. Getting n back shows that no answer went to
        // another call.
        answers.push_back(std::async(std::launch::async, [&client, i] {
            return call(*client, "flash_led", Json{{"n", i}});
        }));
    }
    for (int i = 0; i < 50; ++i) {
        auto o = answers[static_cast<std::size_t>(i)].get();
        ASSERT_TRUE(std::holds_alternative<RelayedAnswer>(o));
        EXPECT_EQ(std::get<RelayedAnswer>(o).value["arguments"]["n"], i);
    }
    EXPECT_EQ(client->helpers_started(), 1u);
    EXPECT_EQ(client->dropped_lines(), 0u);

    // The pid was saved above because the client can no longer be asked for it after this.
    client.reset();
    EXPECT_TRUE(process_gone(pid)) << "the helper ends with the client and is reaped";
}

TEST_F(HelperClientTest, LinesThatAnswerNoWaitingCallAreDroppedAndCounted) {
    // For each request the helper writes six lines: two that are not JSON objects, one for an
    // unknown id, one with neither value nor error, the real answer, and a second answer to the
    // same id. Only the fifth reaches the call, and its "error" key makes it a rejection.
    auto client = start({"lines", "not json", "", R"({"id":999,"value":"for no call"})",
                         R"({"id":{id},"answer":1})", R"({"id":{id},"error":"first"})",
                         R"({"id":{id},"value":"second"})"});
    auto outcome = call(*client, "scan_devices", Json::object());
    ASSERT_TRUE(std::holds_alternative<RelayedAnswer>(outcome));
    EXPECT_FALSE(std::get<RelayedAnswer>(outcome).resolved);
    EXPECT_EQ(std::get<RelayedAnswer>(outcome).value, "first");

    // Five dropped lines per request, the second answer among them.
    call(*client, "scan_devices", Json::object());
    // The last line to be dropped follows the answer, so the count may lag behind the call. The
    // loop gives it up to 200 times 10 ms, or 2 s.
    for (int i = 0; i < 200 && client->dropped_lines() < 10; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(client->dropped_lines(), 10u);
    auto lines = logged();
    ASSERT_EQ(lines.size(), 10u);
    EXPECT_NE(lines[0].find("not an answer (1 dropped)"), std::string::npos) << lines[0];
    EXPECT_NE(lines[2].find("no call waits for id 999"), std::string::npos) << lines[2];
    // The fifth drop is "second": the call with id 1 was already answered by "first", so no call
    // waits for that id any more.
    EXPECT_NE(lines[4].find("no call waits for id 1 (5 dropped)"), std::string::npos) << lines[4];
    EXPECT_EQ(client->helpers_started(), 1u) << "dropped lines do not end the helper";
}

TEST_F(HelperClientTest, AHelperThatEndsFailsItsWaitingCallsAndTheNextCallStartsAnother) {
    struct Case {
        std::vector<std::string> words;
        const char* message;
    };
    const Case cases[] = {
        {{"exit", "3"}, " ended with exit status 3"},
        {{"signal", "9"}, " ended: killed by signal 9 (SIGKILL)"},
        {{"signal", "15"}, " ended: killed by signal 15 (SIGTERM)"},
    };
    for (const auto& c : cases) {
        auto client = start(c.words);
        auto outcome = call(*client, "scan_devices", Json::object());
        ASSERT_TRUE(std::holds_alternative<RelayFailure>(outcome));
        EXPECT_EQ(std::get<RelayFailure>(outcome).message, std::string(FAKE_HELPER) + c.message);
        // The call can fail shortly before the state changes. Waiting for it makes sure that the
        // next call meets an ended client and has to start a second helper.
        for (int i = 0; i < 50 && client->state() != State::ended; ++i) {
            std::this_thread::sleep_for(10ms);
        }
        EXPECT_EQ(client->state(), State::ended);
        EXPECT_TRUE(std::holds_alternative<RelayFailure>(call(*client, "scan_devices", Json::object())));
        EXPECT_EQ(client->helpers_started(), 2u);
    }
}

TEST_F(HelperClientTest, AHelperThatCannotStartFailsTheCallAtOnce) {
    char folder_template[] = "/tmp/qlr-helper-XXXXXX";
    // mkdtemp() writes the chosen name over the X characters, so the template must be a writable
    // array and not a literal.
    std::string folder = mkdtemp(folder_template);
    std::string not_executable = folder + "/quillora-dcp";
    // A file made by ofstream has no execute permission, so starting it is refused with
    // "Permission denied". The temporary stream closes it at the end of the statement.
    std::ofstream(not_executable) << "#!/bin/sh\n";
    for (const auto& [program, reason] :
         {std::pair{folder + "/missing", "No such file or directory"},
          std::pair{not_executable, "Permission denied"}}) {
        HelperClient client({program, "serve"}, [](const std::string&) {});
        auto outcome = call(client, "scan_devices", Json::object());
        ASSERT_TRUE(std::holds_alternative<RelayFailure>(outcome));
        EXPECT_EQ(std::get<RelayFailure>(outcome).message, "cannot start " + program + ": " + reason);
        // A program that could not be started counts as never started rather than ended, and the
        // caller gets the system's reason instead of an exit status.
        EXPECT_EQ(client.state(), State::not_started);
    }
    ::unlink(not_executable.c_str());
    ::rmdir(folder.c_str());
}

TEST_F(HelperClientTest, AHelperThatStaysAfterItsInputEndedIsKilled) {
    auto client = start({"linger"});
    auto outcome = std::make_shared<std::promise<RelayOutcome>>();
    auto future = outcome->get_future();
    // The call is sent directly because call() would wait for an answer that this helper never
    // gives.
    client->send("scan_devices", Json::object(),
                 [outcome](RelayOutcome o) { outcome->set_value(std::move(o)); });
    for (int i = 0; i < 100 && client->helper_pid() == 0; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    pid_t pid = client->helper_pid();
    auto start_time = std::chrono::steady_clock::now();
    client.reset();
    // The helper ignores the end of its input, so the client has to stop waiting at some point and
    // kill it. The bound shows that destruction cannot hang on such a helper.
    EXPECT_LT(std::chrono::steady_clock::now() - start_time, 8s);
    EXPECT_TRUE(process_gone(pid));
    // Waiting for zero seconds means that the call must have been failed before reset() returned.
    ASSERT_EQ(future.wait_for(0s), std::future_status::ready) << "the waiting call failed";
    EXPECT_EQ(std::get<RelayFailure>(future.get()).message,
              std::string(FAKE_HELPER) + " ended: killed by signal 9 (SIGKILL)");
}

// What the page sees: the command handler with the client as its relay.
class HandlerWithHelper : public HelperClientTest {
protected:
    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();

    // The client is the handler's relay. Tests that look at its state or counters keep their own
    // shared_ptr to it.
    std::unique_ptr<CommandHandler> handler(std::shared_ptr<HelperClient> client,
                                            std::chrono::milliseconds limit = 10s) {
        return std::make_unique<CommandHandler>(
            engine, [] { return duduvavi::Result<std::vector<duduvavi::HostInterface>>(
                             std::vector<duduvavi::HostInterface>{}); },
            std::move(client), limit);
    }

    // Relayed answers come after handle() has returned, so this waits for them. It returns whether
    // the call resolved, and the answer as JSON text.
    static std::pair<bool, std::string> page_call(CommandHandler& handler, const std::string& name,
                                                  const Json& arguments) {
        ReplyProbe probe;
        handler.handle(name, arguments, probe.reply());
        EXPECT_TRUE(probe.wait()) << name;
        return {probe.resolved(), probe.text()};
    }
};

// Names and arguments are checked in the window first, so a listing, a wrong type and an unknown
// name leave the helper unstarted. After that the engine's count shows which commands ran in the
// window.
TEST_F(HandlerWithHelper, RawChannelCommandsGoToTheHelperAndTheRestStayInTheWindow) {
    std::shared_ptr<HelperClient> client = start({"echo"});
    auto commands = handler(client);
    EXPECT_EQ(page_call(*commands, "get_interfaces", Json::object()), std::pair(true, std::string("[]")));
    EXPECT_EQ(page_call(*commands, "scan_devices", Json{{"interface", 5}}).first, false);
    EXPECT_EQ(page_call(*commands, "Scan_devices", Json::object()).second,
              R"("Command Scan_devices not found")");
    EXPECT_EQ(client->state(), State::not_started) << "nothing so far needed the helper";

    const Json all = {{"interface", "qveth-a"}, {"mac", "02:00:00:00:00:01"}, {"name", "plc-1"},
                      {"ip", "10.0.0.5"},       {"netmask", "255.0.0.0"},       {"gateway", "0.0.0.0"}};
    for (const char* name : {"scan_devices", "set_ip", "set_name_of_station",
                             "set_name_and_ip_configuration", "get_device_details", "flash_led",
                             "reset_to_factory"}) {
        auto [resolved, text] = page_call(*commands, name, all);
        EXPECT_TRUE(resolved) << name;
        // The helper echoes the command it was sent, which shows that the call went through it and
        // under the right name.
        EXPECT_EQ(Json::parse(text)["command"], name);
    }
    EXPECT_EQ(engine->calls(), 0) << "no engine operation ran in the window";

    EXPECT_TRUE(page_call(*commands, "read_identification",
                          Json{{"interface", "qveth-a"}, {"ip", "10.0.0.5"}}).first);
    EXPECT_EQ(engine->calls(), 1) << "read_identification sends no raw frame: it runs in the window";
    EXPECT_TRUE(page_call(*commands, "read_topology",
                          Json{{"interface", "qveth-a"}, {"ip", "10.0.0.5"}}).first);
    EXPECT_EQ(engine->calls(), 2) << "read_topology sends no raw frame: it runs in the window";
}

// The helper's reason follows the command's own prefix for the scan, details, LED and reset
// commands. The three set commands give the fixed "Thread panicked" and hide the reason.
TEST_F(HandlerWithHelper, HelperFailuresReachThePageAsTheCommandsFailureTexts) {
    auto commands = handler(start({"exit", "1"}));
    const std::string ended = std::string(FAKE_HELPER) + " ended with exit status 1";
    const Json all = {{"interface", "qveth-a"}, {"mac", "02:00:00:00:00:01"}, {"name", "plc-1"},
                      {"ip", "10.0.0.5"},       {"netmask", "255.0.0.0"},       {"gateway", "0.0.0.0"}};
    const std::pair<const char*, std::string> cases[] = {
        {"scan_devices", "Scan failed: " + ended},
        {"set_ip", "Thread panicked"},
        {"set_name_of_station", "Thread panicked"},
        {"set_name_and_ip_configuration", "Thread panicked"},
        {"get_device_details", "Get device details failed: " + ended},
        {"flash_led", "Flash LED failed: " + ended},
        {"reset_to_factory", "Reset to factory failed: " + ended},
    };
    for (const auto& [name, text] : cases) {
        // dump() adds the quotes and escapes that the probe's text carries.
        EXPECT_EQ(page_call(*commands, name, all), std::pair(false, Json(text).dump())) << name;
    }
}

// The helper answers after 600 ms but the limit is 200 ms, so the page gets the timeout first. The
// answer that comes about 400 ms later finds no waiting call: it is counted and logged as dropped,
// and the page hears nothing more.
TEST_F(HandlerWithHelper, AnAnswerAfterTheLimitIsDroppedAndThePageHasTheTimeoutOnce) {
    std::shared_ptr<HelperClient> client = start({"delay", "600"});
    auto commands = handler(client, 200ms);
    ReplyProbe probe;
    commands->handle("scan_devices", Json{{"interface", "qveth-a"}}, probe.reply());
    ASSERT_TRUE(probe.wait());
    EXPECT_EQ(probe.text(), R"("Scan timeout after 10 seconds")");
    for (int i = 0; i < 200 && client->dropped_lines() == 0; ++i) {
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(client->dropped_lines(), 1u);
    EXPECT_EQ(probe.answers(), 1);
    ASSERT_EQ(logged().size(), 1u);
    EXPECT_NE(logged()[0].find("no call waits for id 1"), std::string::npos);
}

}  // namespace
}  // namespace qlr
