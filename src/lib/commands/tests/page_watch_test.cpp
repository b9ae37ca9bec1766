// The window's watch: a streaming call through the helper client to a fake helper, and the
// messages the page gets from it.

#include "page_watch.h"

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>

#include <gtest/gtest.h>

#include "fake_engine.h"
#include "helper_client.h"

namespace qlr {
namespace {

using namespace std::chrono_literals;
using testing::ReplyProbe;

// The messages pushed to the page, in order.
class PageMessages {
public:
    // The callback keeps a pointer to this object, so the object must outlive the watch that
    // pushes. The tests declare the page before the watch, which is then destroyed first.
    PageWatch::Push push() {
        return [this](Json message) {
            std::lock_guard lock(mutex_);
            messages_.push_back(std::move(message));
            changed_.notify_all();
        };
    }

    // Waits until there are `count`; gives those there are.
    std::vector<Json> wait_for(std::size_t count) {
        std::unique_lock lock(mutex_);
        // The limit keeps a missing message from hanging the test: after ten seconds the caller
        // gets a shorter list, and its size check fails. The list is the whole history since the
        // start, not just the new messages, and can be longer than `count`.
        changed_.wait_for(lock, 10s, [&] { return messages_.size() >= count; });
        return messages_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<Json> messages_;
};

// The command line is the fake helper, its mode and, if given, one more word. An empty word is
// left out, so it does not arrive as an empty argument. The callback passed to the client ignores
// its text.
std::shared_ptr<HelperClient> fake_helper(const std::string& mode, const std::string& word = "") {
    std::vector<std::string> words{FAKE_HELPER, mode};
    if (!word.empty()) {
        words.push_back(word);
    }
    return std::make_shared<HelperClient>(words, [](const std::string&) {});
}

// Gives whether the call resolved, and its value. The probe lives only as long as this function,
// so the answer must be there when handle returns; a count of 1 rules out both a missing and a
// second answer.
std::pair<bool, Json> page_call(PageWatch& watch, const std::string& name, const Json& arguments) {
    ReplyProbe probe;
    watch.handle(name, arguments, probe.reply());
    EXPECT_EQ(probe.answers(), 1) << name << " is answered before handle returns";
    return {probe.resolved(), probe.value()};
}

const Json watch_arguments = {{"interface", "qveth-a"}, {"interval_s", 2}};

TEST(PageWatch, EventsReachThePageInOrderUntilStopEndsTheWatch) {
    auto client = fake_helper("stream");
    PageMessages page;
    PageWatch watch(client, page.push());
    // The answer carries the number of the watch, and the messages below repeat it, so the page
    // can tell the events of one watch from those of the next.
    EXPECT_EQ(page_call(watch, "watch_devices", watch_arguments), std::pair(true, Json{{"watch", 1}}));
    auto messages = page.wait_for(2);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0], (Json{{"watch", 1}, {"event", {{"n", 1}}}}));
    EXPECT_EQ(messages[1], (Json{{"watch", 1}, {"event", {{"n", 2}}}}));

    // The refusal leaves the first watch running: the end that follows the stop still carries
    // number 1.
    EXPECT_EQ(page_call(watch, "watch_devices", watch_arguments),
              std::pair(false, Json("A watch is already running")));
    EXPECT_EQ(page_call(watch, "stop_watch", Json::object()), std::pair(true, Json()));
    messages = page.wait_for(3);
    ASSERT_EQ(messages.size(), 3u);
    // A watch that was stopped ends with null; one that failed ends with a text, as in the next
    // test.
    EXPECT_EQ(messages[2], (Json{{"watch", 1}, {"end", nullptr}}));

    // The next watch has a number of its own and runs on the same helper.
    EXPECT_EQ(page_call(watch, "watch_devices", watch_arguments), std::pair(true, Json{{"watch", 2}}));
    // Five is the three messages so far plus two events of the second watch, so index 4 is its
    // second event.
    messages = page.wait_for(5);
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(messages[4], (Json{{"watch", 2}, {"event", {{"n", 2}}}}));
    EXPECT_EQ(client->helpers_started(), 1u);
    EXPECT_EQ(client->dropped_lines(), 0u);
}

TEST(PageWatch, AHelperThatDiesEndsTheWatchWithItsFailureAndAnotherCanStart) {
    auto client = fake_helper("signal", "9");
    PageMessages page;
    PageWatch watch(client, page.push());
    // The start itself resolves although the helper dies; the failure reaches the page later, as
    // the end message.
    EXPECT_TRUE(page_call(watch, "watch_devices", watch_arguments).first);
    auto messages = page.wait_for(1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], (Json{{"watch", 1},
                                 {"end", std::string("Scan failed: ") + FAKE_HELPER +
                                             " ended: killed by signal 9 (SIGKILL)"}}));
    // The failed watch no longer blocks a start, and its number is not used again.
    EXPECT_EQ(page_call(watch, "watch_devices", watch_arguments), std::pair(true, Json{{"watch", 2}}));
}

TEST(PageWatch, RefusedCallsAndAStopWithoutAWatch) {
    PageMessages page;
    PageWatch watch(fake_helper("stream"), page.push());
    EXPECT_EQ(page_call(watch, "watch_devices", Json{{"interface", 5}}),
              std::pair(false, Json("invalid args `interface` for command watch_devices: expected a string")));
    // A stop with nothing to stop resolves with null, so the page need not know whether a watch is
    // still running.
    EXPECT_EQ(page_call(watch, "stop_watch", Json::object()), std::pair(true, Json()));
    EXPECT_TRUE(PageWatch::handles("stop_watch"));
    EXPECT_FALSE(PageWatch::handles("scan_devices"));

    // Without a helper client the command is answered as not found; the null pointer is a case the
    // watch handles.
    PageWatch without_helper(nullptr, page.push());
    EXPECT_EQ(page_call(without_helper, "watch_devices", watch_arguments),
              std::pair(false, Json("Command watch_devices not found")));
}

TEST(PageWatch, ClosingTheWindowStopsTheWatchAndPushesNothingMore) {
    auto client = fake_helper("stream");
    PageMessages page;
    {
        // The watch is destroyed at the end of this block while the client and the page live on.
        // Both events are awaited first, so a message that comes later can only be from after the
        // closing.
        PageWatch watch(client, page.push());
        page_call(watch, "watch_devices", watch_arguments);
        ASSERT_EQ(page.wait_for(2).size(), 2u);
    }
    // The helper answers the stop line; that end is not pushed.
    std::this_thread::sleep_for(200ms);
    // No third message is expected, so this wait runs its full ten seconds before it gives the two
    // old ones.
    EXPECT_EQ(page.wait_for(3).size(), 2u);
    EXPECT_EQ(client->dropped_lines(), 0u) << "the end came to the call that waited for it";
}

TEST(PageWatch, AnEventForACallThatIsNotStreamingIsDropped) {
    // The fake helper is given two lines, an event and then an answer, both for the id of the call
    // that is made.
    HelperClient client({FAKE_HELPER, "lines", R"({"id":{id},"event":{"n":1}})",
                         R"({"id":{id},"value":true})"},
                        [](const std::string&) {});
    std::promise<RelayOutcome> outcome;
    // The callback holds a reference to the local promise; the get() below waits for the answer
    // before the promise goes out of scope.
    client.send("scan_devices", Json::object(), [&outcome](RelayOutcome o) { outcome.set_value(std::move(o)); });
    auto answer = outcome.get_future().get();
    ASSERT_TRUE(std::holds_alternative<RelayedAnswer>(answer));
    // The event line comes before the answer, so it has been counted by the time the answer is
    // here.
    EXPECT_EQ(client.dropped_lines(), 1u);
}

}  // namespace
}  // namespace qlr
