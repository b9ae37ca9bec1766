// The device commands: workers, time limits, failure texts, exactly-once answers.

#include <future>
#include <iostream>
#include <map>
#include <random>
#include <stdexcept>

#include <gtest/gtest.h>

#include "command_handler.h"
#include "fake_engine.h"

namespace qlr {
namespace {

using namespace std::chrono_literals;
using namespace std::string_literals;
using testing::FakeEngine;
using testing::ReplyProbe;
using Clock = std::chrono::steady_clock;

// Holds the fake's operations until opened; opens itself at the end of a test in any case.
class Gate {
public:
    // get_future() may be called only once, so it is shared here and each operation gets a copy.
    // The promise must stay declared above the future that is made from it.
    Gate() : opened_(promise_.get_future().share()) {}
    // An ASSERT that fails returns from the test early; opening here still lets the held jobs end,
    // so that TearDown() does not wait for them in vain.
    ~Gate() { open(); }
    void open() {
        // A second set_value() would throw, and from the destructor that would end the process.
        // The exchange lets only the first open() through.
        if (!done_.exchange(true)) {
            promise_.set_value();
        }
    }
    // What the fake's operations wait on: their own handle, valid after the gate is gone.
    std::shared_future<void> opened() const { return opened_; }

private:
    std::promise<void> promise_;
    std::shared_future<void> opened_;
    std::atomic<bool> done_{false};
};

// One object serves the four device commands: each picks the keys it needs, and the others are
// ignored.
const Json all_arguments = {{"interface", "qveth-a"}, {"mac", "02:00:00:00:00:01"},
                            {"name", "plc-1"},        {"ip", "10.0.0.5"},
                            {"netmask", "255.0.0.0"}, {"gateway", "0.0.0.0"}};

struct Command {
    const char* name;
    const char* timeout_text;
};
// The texts say 10 seconds whatever limit the handler was given, so a handler limited to 150 ms
// answers with them too. The loops that use i % 4 count on four entries.
const Command device_commands[] = {
    {"scan_devices", "Scan timeout after 10 seconds"},
    {"set_ip", "Set IP timeout after 10 seconds"},
    {"set_name_of_station", "Set name of station timeout after 10 seconds"},
    {"set_name_and_ip_configuration", "Set name and IP configuration timeout after 10 seconds"},
};

class HandlerJobs : public ::testing::Test {
protected:
    // A job can run on after its call was answered with a timeout. Waiting here keeps the engine
    // and the probes alive until the fake has no work left.
    void TearDown() override { EXPECT_TRUE(engine->wait_idle()); }

    // Calls and waits for the answer; checks that it came once and not on this thread.
    ReplyProbe& call(CommandHandler& handler, const std::string& name, const Json& arguments) {
        // Each probe has its own allocation, so this reference and the replies already handed out
        // stay valid when the vector grows.
        auto& probe = *probes.emplace_back(std::make_unique<ReplyProbe>());
        handler.handle(name, arguments, probe.reply());
        EXPECT_TRUE(probe.wait()) << name;
        EXPECT_NE(probe.thread(), std::this_thread::get_id()) << name;
        return probe;
    }

    std::shared_ptr<FakeEngine> engine = std::make_shared<FakeEngine>();
    std::vector<std::unique_ptr<ReplyProbe>> probes;  // outlive the workers
};

// The listing is empty because no test here asks for it. Tests of the time limit pass a short one
// so that they need not wait ten seconds.
CommandHandler make_handler(const std::shared_ptr<FakeEngine>& engine,
                            std::chrono::nanoseconds limit = 10s) {
    return CommandHandler(engine, [] { return std::vector<duduvavi::HostInterface>{}; }, limit);
}

TEST_F(HandlerJobs, ScanResolvesCleanedDevicesInArrivalOrder) {
    engine->on_identify = [](const FakeEngine::Texts&) {
        // The s suffix keeps the embedded NULs; a plain literal converted to std::string would end
        // at the first one and give an empty name.
        return std::vector<duduvavi::Device>{
            {"02:00:00:00:00:0b", "\0\0plc-b"s, "10.0.0.11", "255.0.0.0", "0.0.0.0", "\0\0Fam"s},
            {"02:00:00:00:00:0a", "\0\x01plc-a"s, " 10.0.0.10 ", "", "", ""},
            {"02:00:00:00:00:0b", "\0\0plc-b"s, "10.0.0.11", "255.0.0.0", "0.0.0.0", "\0\0Fam"s},
        };
    };
    auto handler = make_handler(engine);
    Json arguments = {{"interface", " Eth0 "}, {"extra", 5}};
    auto& probe = call(handler, "scan_devices", arguments);
    EXPECT_TRUE(probe.resolved());
    const std::string b =
        R"({"mac":"02:00:00:00:00:0b","nameofstation":"plc-b","ip":"10.0.0.11",)"
        R"("netmask":"255.0.0.0","gateway":"0.0.0.0","family":"Fam"})";
    EXPECT_EQ(probe.text(), "[" + b +
                                R"(,{"mac":"02:00:00:00:00:0a","nameofstation":"\u0001plc-a",)"
                                R"("ip":"10.0.0.10","netmask":"","gateway":"","family":""},)" +
                                b + "]");
    // the interface name goes to the engine exactly as received
    EXPECT_EQ(engine->recorded(), (std::vector<FakeEngine::Texts>{{"identify_all", " Eth0 "}}));
}

// No hook is set here, and the fake then finds no devices. That is a success with an empty list,
// not a failure.
TEST_F(HandlerJobs, AScanWithoutDevicesResolvesWithAnEmptyArray) {
    auto handler = make_handler(engine);
    auto& probe = call(handler, "scan_devices", {{"interface", "qveth-a"}});
    EXPECT_TRUE(probe.resolved());
    EXPECT_EQ(probe.text(), "[]");
}

// A scan can fail in three ways: a returned Error, a thrown std::exception whose what() is used,
// and a thrown value of another type, which has no message and becomes "unknown error".
TEST_F(HandlerJobs, AFailedScanIsRejectedWithTheErrorsMessage) {
    auto handler = make_handler(engine);
    engine->on_identify = [](const FakeEngine::Texts&) {
        return duduvavi::Result<std::vector<duduvavi::Device>>(
            duduvavi::Error{"no interface named nope0"});
    };
    auto& failed = call(handler, "scan_devices", {{"interface", "nope0"}});
    EXPECT_FALSE(failed.resolved());
    EXPECT_EQ(failed.text(), R"("Scan failed: no interface named nope0")");

    // The hook is replaced only while the engine is idle, since assigning a std::function that a
    // worker may still be using would be a data race.
    engine->wait_idle();
    engine->on_identify = [](const FakeEngine::Texts&) -> duduvavi::Result<std::vector<duduvavi::Device>> {
        throw std::runtime_error("boom");
    };
    EXPECT_EQ(call(handler, "scan_devices", {{"interface", "x"}}).text(), R"("Scan failed: boom")");

    engine->wait_idle();
    engine->on_identify = [](const FakeEngine::Texts&) -> duduvavi::Result<std::vector<duduvavi::Device>> {
        throw 42;
    };
    EXPECT_EQ(call(handler, "scan_devices", {{"interface", "x"}}).text(),
              R"("Scan failed: unknown error")");
}

// A device that refuses is not a failed call: the command resolves with false. The text is
// compared as a whole, so one trailing space or a lower-case letter is enough for false, and so is
// the empty text of a device that did not answer.
TEST_F(HandlerJobs, SingleSetsResolveTrueOnlyForTheExactSuccessText) {
    auto handler = make_handler(engine);
    const std::pair<std::string, bool> cases[] = {
        {"Code 00: Set successful", true},
        {"Code 00: Set successful ", false},
        {"code 00: set successful", false},
        {"Set successful", false},
        {"Code 03: Suboption not set", false},
        {"unknown", false},
        {"", false},  // no answer
        {"Invalid name", false},
        {"Invalid IP address", false},
    };
    for (const char* command : {"set_ip", "set_name_of_station"}) {
        for (const auto& [text, success] : cases) {
            engine->wait_idle();
            // The init-capture copies the text into the hook; a structured binding cannot be
            // captured by its bare name before C++20.
            engine->on_set = [text = text](const FakeEngine::Texts&) { return text; };
            auto& probe = call(handler, command, all_arguments);
            EXPECT_TRUE(probe.resolved());
            EXPECT_EQ(probe.text(), success ? "true" : "false") << command << ": " << text;
        }
    }
}

// Unlike the single sets, this command hands its text on as a string. "Code 00: Set successful"
// does not become true, the space and newline around a verdict stay, and an empty text is still a
// resolved answer.
TEST_F(HandlerJobs, TheCombinedSetResolvesWithTheVerdictUnchanged) {
    auto handler = make_handler(engine);
    for (std::string text : {"Set successful", "No response received", "Invalid station name",
                             " Set successful\n", "Code 00: Set successful", ""}) {
        engine->wait_idle();
        engine->on_set = [text](const FakeEngine::Texts&) { return text; };
        auto& probe = call(handler, "set_name_and_ip_configuration", all_arguments);
        EXPECT_TRUE(probe.resolved());
        // Comparing JSON values instead of text avoids writing out the escape for the newline.
        EXPECT_EQ(probe.value(), Json(text));
    }
}

// An Error, a standard exception and a thrown string literal give the same fixed text for all
// three set commands. The cause, such as "bad MAC", does not reach the page here, unlike with a
// failed scan.
TEST_F(HandlerJobs, FailedSetsAreRejectedWithThreadPanicked) {
    auto handler = make_handler(engine);
    std::vector<std::function<duduvavi::Result<std::string>(const FakeEngine::Texts&)>> failures = {
        [](const FakeEngine::Texts&) { return duduvavi::Result<std::string>(duduvavi::Error{"bad MAC"}); },
        [](const FakeEngine::Texts&) -> duduvavi::Result<std::string> { throw std::bad_alloc(); },
        [](const FakeEngine::Texts&) -> duduvavi::Result<std::string> { throw "text"; },
    };
    for (const char* command : {"set_ip", "set_name_of_station", "set_name_and_ip_configuration"}) {
        for (const auto& failure : failures) {
            engine->wait_idle();
            engine->on_set = failure;
            auto& probe = call(handler, command, all_arguments);
            EXPECT_FALSE(probe.resolved());
            EXPECT_EQ(probe.text(), R"("Thread panicked")") << command;
        }
    }
}

// The values carry an upper-case MAC, a leading zero and outer spaces, to show that nothing is
// trimmed or normalised on the way in. The JSON names its keys in another order than the engine's
// parameters, so the values must be matched by key.
TEST_F(HandlerJobs, ArgumentsReachTheEngineUnchangedAndInOrder) {
    auto handler = make_handler(engine);
    const Json arguments = {{"gateway", "0.0.0.0 "}, {"netmask", "255.255.255.0"},
                            {"ip", "010.0.0.5"},     {"name", " PLC-1"},
                            {"mac", "02:AA:00:00:00:01"}, {"interface", "qveth-a"}};
    call(handler, "set_ip", arguments);
    // Jobs run on workers of their own; waiting between the calls makes the order of the record
    // certain.
    engine->wait_idle();
    call(handler, "set_name_of_station", arguments);
    engine->wait_idle();
    call(handler, "set_name_and_ip_configuration", arguments);
    EXPECT_EQ(engine->recorded(),
              (std::vector<FakeEngine::Texts>{
                  {"set_ip_configuration", "qveth-a", "02:AA:00:00:00:01", "010.0.0.5",
                   "255.255.255.0", "0.0.0.0 "},
                  {"set_name_of_station", "qveth-a", "02:AA:00:00:00:01", " PLC-1"},
                  {"set_name_and_ip_configuration", "qveth-a", "02:AA:00:00:00:01", " PLC-1",
                   "010.0.0.5", "255.255.255.0", "0.0.0.0 "}}));
}

// The closed gate keeps the jobs from ending, so every answer here must come from the time limit.
// Opening it afterwards lets all four jobs succeed late, and their results must neither add an
// answer nor change the one given.
TEST_F(HandlerJobs, AJobStillRunningAtTheLimitGetsTheTimeoutTextThenChangesNothing) {
    constexpr auto limit = 150ms;
    auto handler = make_handler(engine, limit);
    Gate gate;
    engine->on_identify = [opened = gate.opened()](const FakeEngine::Texts&) {
        opened.wait();
        return std::vector<duduvavi::Device>{{"m", "n", "i", "n", "g", "f"}};
    };
    engine->on_set = [opened = gate.opened()](const FakeEngine::Texts&) {
        opened.wait();
        return std::string("Code 00: Set successful");
    };
    // Each call waits for its timeout before the next is made, and no job can end meanwhile, so
    // the held jobs add up to four after the loop.
    for (const auto& command : device_commands) {
        auto& probe = *probes.emplace_back(std::make_unique<ReplyProbe>());
        auto start = Clock::now();
        handler.handle(command.name, all_arguments, probe.reply());
        EXPECT_LT(Clock::now() - start, limit) << "handle() must not wait for the job";
        ASSERT_TRUE(probe.wait());
        // The answer may not come before the limit; the two seconds above it allow for a busy
        // machine. With 150 ms, anything from 150 ms up to 2150 ms passes.
        EXPECT_GE(probe.at() - start, limit);
        EXPECT_LT(probe.at() - start, limit + 2s);
        EXPECT_FALSE(probe.resolved());
        EXPECT_EQ(probe.value(), Json(command.timeout_text));
    }
    EXPECT_EQ(engine->running(), 4);  // the abandoned jobs run on
    gate.open();
    EXPECT_TRUE(engine->wait_idle());
    for (const auto& probe : probes) {
        EXPECT_EQ(probe->answers(), 1);
        EXPECT_FALSE(probe->resolved());
    }
}

// The gate holds all 24 jobs inside the engine at the same time. If the calls waited for each
// other, the last timeout would come after 24 times 300 ms, or 7.2 s, well beyond the 2.3 s
// allowed.
TEST_F(HandlerJobs, JobsRunAtOnceAndDoNotQueueBehindEachOther) {
    constexpr int calls = 24;
    constexpr auto limit = 300ms;
    auto handler = make_handler(engine, limit);
    Gate gate;
    engine->on_set = [opened = gate.opened()](const FakeEngine::Texts&) {
        opened.wait();
        return std::string("Set successful");
    };
    auto start = Clock::now();
    for (int i = 0; i < calls; ++i) {
        handler.handle("set_name_and_ip_configuration", all_arguments,
                       probes.emplace_back(std::make_unique<ReplyProbe>())->reply());
    }
    for (const auto& probe : probes) {
        ASSERT_TRUE(probe->wait());
        EXPECT_EQ(probe->value(), Json("Set name and IP configuration timeout after 10 seconds"));
        EXPECT_LT(probe->at() - start, limit + 2s);  // one limit for all, not one after another
    }
    // This peak can be reached only if each call has its own running worker; a pool with fewer
    // threads would show a lower number.
    EXPECT_EQ(engine->max_running(), calls);
    gate.open();
}

// Many overlapping calls of all four commands whose jobs end just before, at or just after
// their limit: every call is answered exactly once, with the job's value or the timeout text.
TEST_F(HandlerJobs, EveryCallIsAnsweredExactlyOnceUnderManyOverlappingCalls) {
    // The limit lies in the middle of the nap times, so that both outcomes can occur.
    constexpr auto limit = 8ms;
    auto handler = make_handler(engine, limit);
    std::atomic<unsigned> seed{1};
    // Naps last from 4000 to 11999 microseconds. Each one takes its own seed from the atomic
    // counter and builds its own generator, so workers share no generator state. The counter is
    // captured by reference and must outlive the jobs.
    auto nap = [&seed] {
        std::minstd_rand random(seed.fetch_add(1));
        std::this_thread::sleep_for(std::chrono::microseconds(4000 + random() % 8000));
    };
    engine->on_identify = [nap](const FakeEngine::Texts&) {
        nap();
        return std::vector<duduvavi::Device>{};
    };
    engine->on_set = [nap](const FakeEngine::Texts&) {
        nap();
        return std::string("Code 00: Set successful");
    };
    // These are the values of jobs that ended in time: the scan's empty list, true for the single
    // sets and the unchanged text for the combined one.
    const std::map<std::string, Json> values = {{"scan_devices", Json::array()},
                                                {"set_ip", true},
                                                {"set_name_of_station", true},
                                                {"set_name_and_ip_configuration",
                                                 "Code 00: Set successful"}};
    constexpr int rounds = 400;
    // This number depends on the machine's timing, so it is printed and not checked.
    int timeouts = 0;
    for (int i = 0; i < rounds; ++i) {
        const auto& command = device_commands[i % 4];
        handler.handle(command.name, all_arguments,
                       probes.emplace_back(std::make_unique<ReplyProbe>())->reply());
        if (i % 50 == 49) {
            std::this_thread::sleep_for(5ms);  // let the workers breathe
        }
    }
    for (int i = 0; i < rounds; ++i) {
        // The same i % 4 as in the loop above pairs probe i with the command it was used for.
        const auto& command = device_commands[i % 4];
        auto& probe = *probes[static_cast<std::size_t>(i)];
        ASSERT_TRUE(probe.wait());
        // Either outcome is allowed, but the value must belong to it: a resolved call carries the
        // job's value, a rejected one this command's own timeout text.
        if (probe.resolved()) {
            EXPECT_EQ(probe.value(), values.at(command.name));
        } else {
            EXPECT_EQ(probe.value(), Json(command.timeout_text));
            ++timeouts;
        }
    }
    EXPECT_TRUE(engine->wait_idle());
    // The answers are counted after the engine went idle, because a job that ends after its
    // timeout is the one that could answer a second time.
    for (const auto& probe : probes) {
        EXPECT_EQ(probe->answers(), 1);
    }
    // Calls that timed out are counted too: the limit ends the waiting, not the job.
    EXPECT_EQ(engine->calls(), rounds);
    std::cout << "[          ] " << timeouts << " of " << rounds << " calls timed out\n";
}

// The job sleeps exactly as long as the limit, so its result and the timeout race for the reply.
// Which one wins is left open; over 3 times 100 calls, each probe may get one answer only. A limit
// of 0 ms is a deadline that has passed at once.
TEST_F(HandlerJobs, AJobEndingAtItsDeadlineIsStillAnsweredOnce) {
    for (auto limit : {0ms, 1ms, 2ms}) {
        auto handler = make_handler(engine, limit);
        engine->on_set = [limit](const FakeEngine::Texts&) {
            std::this_thread::sleep_for(limit);
            return std::string("Set successful");
        };
        for (int i = 0; i < 100; ++i) {
            handler.handle("set_name_and_ip_configuration", all_arguments,
                           probes.emplace_back(std::make_unique<ReplyProbe>())->reply());
        }
        // Probes of earlier rounds are still in the list; they already have their answer, so
        // waiting on them again costs nothing.
        for (const auto& probe : probes) {
            ASSERT_TRUE(probe->wait());
        }
        EXPECT_TRUE(engine->wait_idle());
    }
    for (const auto& probe : probes) {
        EXPECT_EQ(probe->answers(), 1);
    }
}

// The worker must hold what it needs to run the job and reply, because the handler is gone before
// the job ends.
TEST_F(HandlerJobs, AHandlerDestroyedWhileAJobRunsLeavesTheAnswerToTheWorker) {
    Gate gate;
    engine->on_set = [opened = gate.opened()](const FakeEngine::Texts&) {
        opened.wait();
        return std::string("Set successful");
    };
    auto& probe = *probes.emplace_back(std::make_unique<ReplyProbe>());
    {
        auto handler = make_handler(engine, 50ms);
        handler.handle("set_name_and_ip_configuration", all_arguments, probe.reply());
        // the handler goes here: its timer thread is joined, the worker is not waited for
    }
    // This is twice the limit of 50 ms. A timeout would have come by now if the timer had outlived
    // the handler, and the gate still holds the job, so no answer may be there.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(probe.answers(), 0);
    gate.open();
    ASSERT_TRUE(probe.wait());
    EXPECT_EQ(probe.value(), Json("Set successful"));
}

// An exception that leaves a thread's function ends the whole process, so the worker has to catch
// what a reply throws.
TEST_F(HandlerJobs, AReplyThatThrowsOnAWorkerDoesNotEndTheProcess) {
    auto handler = make_handler(engine);
    std::atomic<int> tries{0};
    handler.handle("scan_devices", {{"interface", "x"}},
                   Reply{[&tries](Json) {
                             ++tries;
                             throw std::runtime_error("the page is gone");
                         },
                         [&tries](Json) { ++tries; }});
    EXPECT_TRUE(engine->wait_idle());
    // One try shows that the call was not answered again through the reject function after the
    // resolve function threw.
    EXPECT_EQ(tries.load(), 1);
}

}  // namespace
}  // namespace qlr
