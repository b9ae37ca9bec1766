/*
 * Reads request lines on the calling thread and lets answers come back from whichever thread
 * finishes them. Each line is tried as a request, then as a stop line, and otherwise noted on the
 * error stream. Ordinary calls go to the handler, while watches get a thread and two flags each:
 * one tells the thread to stop, the other tells the reader that it has ended. All output passes
 * through one shared writer, which is closed before the remaining watches are stopped and joined.
 */
#include "serve.h"

#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "helper_protocol.h"

namespace qlr {
namespace {

// The answers come from worker and timer threads: one line at a time, each flushed at once.
// The state outlives serve() in the replies of calls still running when it returns.
struct AnswerWriter {
    // Guards both the stream and the open flag, so closing waits for a line in progress and no
    // line starts after it.
    std::mutex mutex;
    std::ostream* out;
    // Once false, out is not touched again; the caller's stream may be gone by the time a late
    // reply arrives.
    bool open = true;

    void write(std::uint64_t id, bool resolved, const Json& value) {
        write_line(answer_line(id, resolved, value));
    }

    void write_line(const std::string& line) {
        std::lock_guard lock(mutex);
        if (open) {
            *out << line << std::flush;
        }
    }
};

// The watches of this serve, each on its thread until its stop line or the end of the input.
class Watches {
public:
    Watches(const LinkWatcher& watcher, std::shared_ptr<AnswerWriter> writer)
        : watcher_(watcher), writer_(std::move(writer)) {}

    // Sets every stop flag before the first join, so the watches wind down side by side instead of
    // one after another. The joins are required: destroying a joinable std::thread terminates the
    // process.
    ~Watches() {
        for (auto& watch : watches_) {
            *watch.stop = true;
        }
        for (auto& watch : watches_) {
            watch.thread.join();
        }
    }

    Watches(const Watches&) = delete;
    Watches& operator=(const Watches&) = delete;

    // Threads that have finished are collected here, at the next start, so ended watches do not
    // pile up over a long session.
    void start(std::uint64_t id, Json arguments) {
        join_ended();
        // The flags are on the heap and shared with the thread, because Watch entries move when
        // the vector grows or erases.
        auto stop = std::make_shared<std::atomic<bool>>(false);
        auto ended = std::make_shared<std::atomic<bool>>(false);
        try {
            // Everything is captured by value; the thread refers to nothing inside this object.
            std::thread thread([watcher = watcher_, writer = writer_, id, stop, ended,
                                arguments = std::move(arguments)] {
                auto failure = watcher(arguments, *stop, [&writer, id](Json event) {
                    writer->write_line(event_line(id, event));
                });
                if (failure) {
                    writer->write(id, false, *failure);
                } else {
                    // A watch that was stopped answers with null, as in {"id":4,"value":null}.
                    writer->write(id, true, nullptr);
                }
                *ended = true;
            });
            watches_.push_back(Watch{id, stop, ended, std::move(thread)});
        } catch (const std::system_error& failed) {
            // The system could not start a thread: the request is still answered, as a rejection
            // under its id.
            writer_->write(id, false, Json(std::string("Scan failed: ") + failed.what()));
        }
    }

    // Whether the line was the stop line of a running watch.
    bool stop(std::uint64_t id) {
        for (auto& watch : watches_) {
            // An ended watch may still be listed until the next start, so its flag is checked too;
            // a stop line for it counts as unknown.
            if (watch.id == id && !*watch.ended) {
                *watch.stop = true;
                return true;
            }
        }
        return false;
    }

private:
    struct Watch {
        std::uint64_t id;
        std::shared_ptr<std::atomic<bool>> stop;
        std::shared_ptr<std::atomic<bool>> ended;
        std::thread thread;
    };

    // The ended flag is the thread's last act, so this join returns almost at once and does not
    // hold up the reading.
    void join_ended() {
        for (auto it = watches_.begin(); it != watches_.end();) {
            if (*it->ended) {
                it->thread.join();
                it = watches_.erase(it);
            } else {
                ++it;
            }
        }
    }

    // A reference to the caller's watcher, which must outlive this object; each thread takes its
    // own copy.
    const LinkWatcher& watcher_;
    std::shared_ptr<AnswerWriter> writer_;
    std::vector<Watch> watches_;
};

// The next line without its '\n'; nothing at the end of the input. `too_long` tells of a line
// over the limit, of which nothing is kept.
std::optional<std::string> next_line(std::istream& in, bool& too_long) {
    std::string line;
    too_long = false;
    std::istreambuf_iterator<char> it(in);
    std::istreambuf_iterator<char> end;
    // The end counts only before the first character: an empty line gives an empty string, and a
    // last line without '\n' is still returned.
    if (it == end) {
        return std::nullopt;
    }
    for (; it != end; ++it) {
        char c = *it;
        if (c == '\n') {
            ++it;
            break;
        }
        // A line of exactly max_helper_line characters is kept. Beyond that the rest is read and
        // discarded, so memory stays bounded and the next call begins at the next line.
        if (line.size() < max_helper_line) {
            line.push_back(c);
        } else {
            too_long = true;
        }
    }
    if (too_long) {
        line.clear();
    }
    return line;
}

}  // namespace

void serve(CommandHandler& handler, std::istream& in, std::ostream& out, std::ostream& err,
           const LinkWatcher& watcher) {
    auto writer = std::make_shared<AnswerWriter>();
    writer->out = &out;
    // Declared after the writer and destroyed on return, thus after the writer is closed below:
    // watches ended by the end of input write no answer.
    Watches watches(watcher, writer);
    bool too_long = false;
    while (auto line = next_line(in, too_long)) {
        auto request = too_long ? std::nullopt : parse_request_line(*line);
        if (!request) {
            auto stop = too_long ? std::nullopt : parse_stop_line(*line);
            if (!stop || !watches.stop(*stop)) {
                err << "quillora-dcp serve: dropped a line that is not a request\n" << std::flush;
            }
            continue;
        }
        auto id = request->id;
        if (watcher && request->command == "watch_devices") {
            watches.start(id, std::move(request->arguments));
            continue;
        }
        // The replies hold the writer and the id by value, since they may run after this loop has
        // moved on or serve has returned.
        handler.handle(request->command, request->arguments,
                       Reply{[writer, id](Json value) { writer->write(id, true, value); },
                             [writer, id](Json value) { writer->write(id, false, value); }});
    }
    {
        std::lock_guard lock(writer->mutex);
        writer->open = false;
    }
}

}  // namespace qlr
