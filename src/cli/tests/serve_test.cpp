// quillora-dcp serve: request lines in, answer lines out, with the calls answered inline.
// (Answers from worker threads, a real helper and its window: tests/helper.)

#include "serve.h"

#include <condition_variable>
#include <mutex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "fake_engine.h"
#include "helper_protocol.h"

namespace qlr {
namespace {

// The window's end of the helper's input: text fed while serve reads, read as it comes.
class FedInput : public std::streambuf {
public:
    // Adds to the pending text alone. The block being read is a separate string, so feeding cannot
    // move memory under the reader.
    void feed(const std::string& text) {
        std::lock_guard lock(mutex_);
        pending_ += text;
        changed_.notify_all();
    }
    // Text fed before the close is still delivered; the end shows once it has been read.
    void close() {
        std::lock_guard lock(mutex_);
        closed_ = true;
        changed_.notify_all();
    }

protected:
    // Called by the stream when its current block is used up, on the thread that runs serve. It
    // blocks until there is text or the input is closed, as a pipe would.
    int_type underflow() override {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return !pending_.empty() || closed_; });
        // Pending text is looked at before the closed flag counts, so reaching this with nothing
        // pending means closed.
        if (pending_.empty()) {
            return traits_type::eof();
        }
        // Takes all pending text as the new block. A moved-from string has no promised content,
        // hence the clear, without which old text could be delivered twice.
        current_ = std::move(pending_);
        pending_.clear();
        // These pointers stay valid until the next underflow, the one place that replaces
        // current_.
        setg(current_.data(), current_.data(), current_.data() + current_.size());
        // Returns the first character without consuming it, as underflow must; to_int_type keeps a
        // character of value 0xFF apart from the end marker.
        return traits_type::to_int_type(current_[0]);
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string pending_;
    // The block the get area points into; it must live as long as the stream reads from it.
    std::string current_;
    bool closed_ = false;
};

TEST(Serve, AnswersEachRequestByItsIdAndDropsLinesThatAreNotRequests) {
    auto engine = std::make_shared<testing::FakeEngine>();
    CommandHandler handler(engine, [] {
        return duduvavi::Result<std::vector<duduvavi::HostInterface>>(
            std::vector<duduvavi::HostInterface>{});
    });
    // Three lines are answered and four dropped: the plain text, the negative id, the empty line
    // and the one 10 characters over the limit. The bad argument key and the unknown command are
    // proper requests, so they get error answers instead of notes.
    std::istringstream in(
        "{\"id\":4,\"command\":\"get_interfaces\",\"arguments\":{}}\n"
        "not a request\n"
        "{\"id\":-1,\"command\":\"get_interfaces\",\"arguments\":{}}\n"
        "{\"id\":5,\"command\":\"scan_devices\",\"arguments\":{\"iface\":\"eth0\"}}\n"
        "\n" +
        std::string(max_helper_line + 10, 'x') + "\n" +
        "{\"id\":6,\"command\":\"window.close\",\"arguments\":{}}");  // the last line unended
    std::ostringstream out;
    std::ostringstream err;
    serve(handler, in, out, err);
    // The whole output can be compared in order because these calls are answered inline; answers
    // from other threads could come in any order.
    EXPECT_EQ(out.str(),
              "{\"id\":4,\"value\":[]}\n"
              "{\"id\":5,\"error\":\"invalid args `interface` for command `scan_devices`: command "
              "scan_devices missing required key interface\"}\n"
              "{\"id\":6,\"error\":\"Command window.close not found\"}\n");
    std::string note = "quillora-dcp serve: dropped a line that is not a request\n";
    EXPECT_EQ(err.str(), note + note + note + note);
    // The scan failed on its arguments, so nothing reached the engine.
    EXPECT_EQ(engine->calls(), 0);
}

TEST(Serve, AWatchStreamsItsEventsUntilItsStopLineThenAnswers) {
    auto engine = std::make_shared<testing::FakeEngine>();
    CommandHandler handler(engine, [] {
        return duduvavi::Result<std::vector<duduvavi::HostInterface>>(
            std::vector<duduvavi::HostInterface>{});
    });
    // Two events, then runs until stopped; a watch on "down" fails at once.
    LinkWatcher watcher = [](const Json& arguments, const std::atomic<bool>& stop,
                             const std::function<void(Json)>& event) -> std::optional<Json> {
        if (arguments.value("interface", "") == "down") {
            return Json("Scan failed: down");
        }
        event(Json{{"n", 1}});
        event(Json{{"n", 2}});
        // Polls every 5 ms, so a stop is seen well within the waits of the window thread below.
        while (!stop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return std::nullopt;
    };
    // The window's lines, the stop line a while after the requests.
    FedInput input;
    std::istream in(&input);
    // Runs beside serve, which blocks the test's own thread until the input is closed.
    std::thread window([&input] {
        input.feed(R"({"id":3,"command":"watch_devices","arguments":{"interface":"down"}})" "\n"
                   R"({"id":4,"command":"watch_devices","arguments":{"interface":"eth0"}})" "\n"
                   R"({"id":5,"command":"watch_devices","arguments":{"interface":"eth1"}})" "\n");
        // Gives both running watches time to send their two events before the stop line arrives.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        // Id 8 belongs to no watch, which makes its stop line the one dropped line expected at the
        // end.
        input.feed(R"({"id":4,"stop":true})" "\n" R"({"id":8,"stop":true})" "\n");
        // Leaves watch 4 time to write its answer; once the input ends, answers are no longer
        // written.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        input.close();
    });
    std::ostringstream out;
    std::ostringstream err;
    serve(handler, in, out, err, watcher);
    // serve has returned, so the window thread has already closed the input and ends by itself.
    window.join();
    std::string text = out.str();
    // 3 failed; 4 was stopped by its line and answered; 5 still ran when the input ended: it
    // was stopped and its answer not written.
    EXPECT_NE(text.find(R"({"id":3,"error":"Scan failed: down"})" "\n"), std::string::npos) << text;
    // Other watches may write in between, so this adjacency relies on the two events being sent
    // back to back; the order within one id is what a watch guarantees.
    EXPECT_NE(text.find(R"({"id":4,"event":{"n":1}})" "\n" R"({"id":4,"event":{"n":2}})" "\n"),
              std::string::npos) << text;
    EXPECT_NE(text.find(R"({"id":5,"event":{"n":1}})" "\n" R"({"id":5,"event":{"n":2}})" "\n"),
              std::string::npos) << text;
    EXPECT_NE(text.find(R"({"id":4,"value":null})" "\n"), std::string::npos) << text;
    // The answer to a watch is its last line, after all of its events.
    EXPECT_LT(text.find(R"({"id":4,"event":{"n":2}})"), text.find(R"({"id":4,"value":null})"));
    EXPECT_EQ(text.find(R"({"id":5,"value")"), std::string::npos) << text;
    EXPECT_EQ(err.str(), "quillora-dcp serve: dropped a line that is not a request\n")
        << "the stop line of no running watch";
    // Watch requests went to the watcher and not through the handler to the engine.
    EXPECT_EQ(engine->calls(), 0);
}

}  // namespace
}  // namespace qlr
