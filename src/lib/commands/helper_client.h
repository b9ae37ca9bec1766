#pragma once

// The window's side of quillora-dcp serve: starts the helper on the first call that needs it,
// writes each call as one request line to its standard input and hands each answer line to the
// call it names. One helper runs at a time; when it ends (it exited, crashed or was killed),
// every call still waiting on it fails at once, and the next call starts a new one. Lines that
// are not answers, and answers for no waiting call (an unknown id, a second answer, an answer
// after the call's time limit), are dropped and counted in the log. A streaming call (the
// window's watch) takes its event lines until its answer; a helper that ends fails it as any other.

#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "command_relay.h"
#include "helper_protocol.h"

namespace qlr {

class HelperClient final : public CommandRelay {
public:
    enum class State { not_started, running, ended };
    using Log = std::function<void(const std::string&)>;

    // `command_line`: the helper's program, by its absolute path, then its arguments. The helper
    // gets an empty environment, the socket as standard input and output, and the window's
    // standard error.
    HelperClient(std::vector<std::string> command_line, Log log);
    // Closes the running helper's standard input, which ends it, and kills it if it has not
    // ended within a grace period. The calls still waiting then fail.
    ~HelperClient() override;
    HelperClient(const HelperClient&) = delete;
    HelperClient& operator=(const HelperClient&) = delete;

    std::uint64_t send(const std::string& command, const Json& arguments, Done done) override;
    void forget(std::uint64_t id) override;
    std::uint64_t open_stream(const std::string& command, const Json& arguments, Event event,
                              Done done) override;
    void stop_stream(std::uint64_t id) override;

    State state() const;
    pid_t helper_pid() const;  // the running helper's, or 0
    std::uint64_t helpers_started() const;
    std::uint64_t dropped_lines() const;

private:
    struct Helper;
    struct Waiting {
        std::uint64_t helper;  // the number of the helper the request went to
        Done done;
        Event event;  // a streaming call's; empty for the others
    };

    std::optional<std::string> start_locked();
    void read_answers(const std::shared_ptr<Helper>& helper);
    void take_line(const Helper& helper, std::string_view line);
    void take_event(const Helper& helper, HelperEvent event);
    void drop_line_locked(const std::string& why, std::string& log_text);
    void finish(const std::shared_ptr<Helper>& helper);

    const std::vector<std::string> command_line_;
    const Log log_;
    mutable std::mutex mutex_;
    std::condition_variable helper_ended_;
    std::shared_ptr<Helper> running_;
    std::vector<std::shared_ptr<Helper>> helpers_;  // every helper whose reader is not yet joined
    std::map<std::uint64_t, Waiting> waiting_;
    std::uint64_t next_id_ = 1;
    std::uint64_t started_ = 0;
    std::uint64_t dropped_ = 0;
};

}  // namespace qlr
