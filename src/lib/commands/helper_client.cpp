/*
 * Carries calls to a helper process over one socket and brings the results back on a reader
 * thread. open_stream() serves both kinds of call: under the mutex it starts a helper if none
 * runs, writes the request and records the callbacks in waiting_. The helper's reader cuts its
 * output into lines, which take_line() and take_event() match against waiting_; at the end of the
 * output finish() reaps the process and fails the calls left. Callbacks and the log run with the
 * mutex released, so they may call back into the client.
 */
#include "helper_client.h"

#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include "helper_protocol.h"

namespace qlr {
namespace {

// How long a helper whose standard input was closed may take to end before it is killed.
constexpr auto end_grace = std::chrono::seconds(2);

std::string error_text(int error) {
    char buffer[256];
    return strerror_r(error, buffer, sizeof buffer);  // the GNU form: gives the text
}

// Puts a waitpid() status into words: a helper killed by signal 9 gives "ended: killed by signal 9
// (SIGKILL)". A signal without a known abbreviation is given by its number alone.
std::string end_text(const std::string& program, int status) {
    if (WIFSIGNALED(status)) {
        const char* name = sigabbrev_np(WTERMSIG(status));
        return program + " ended: killed by signal " + std::to_string(WTERMSIG(status)) +
               (name != nullptr ? std::string(" (SIG") + name + ")" : std::string());
    }
    return program + " ended with exit status " + std::to_string(WEXITSTATUS(status));
}

// Writes the whole line without waiting on a helper that does not read (its socket buffer
// full) and without a SIGPIPE when it has gone: false when it could not.
bool write_line(int socket, const std::string& line) {
    std::size_t done = 0;
    while (done < line.size()) {
        ssize_t n = ::send(socket, line.data() + done, line.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A full buffer (EAGAIN) ends up here too. Part of the line may already be sent by then,
        // so the stream can't carry another request and the callers kill the helper.
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

// One started process, shared by running_, helpers_ and its reader thread. `number` ties a waiting
// call to the process it was sent to. `killed` is set under the mutex before waitpid() can release
// the pid, so that no later kill() hits a reused one.
struct HelperClient::Helper {
    std::uint64_t number = 0;
    pid_t pid = 0;
    int socket = -1;  // the window's end; the helper has the other as its standard input and output
    bool killed = false;
    bool ended = false;  // its reader has answered its last waiting call
    std::thread reader;
};

// Starts no process yet. `command_line` must hold at least the program, since front() is used
// without a check.
HelperClient::HelperClient(std::vector<std::string> command_line, Log log)
    : command_line_(std::move(command_line)), log_(std::move(log)) {}

HelperClient::~HelperClient() {
    std::vector<std::shared_ptr<Helper>> helpers;
    {
        std::unique_lock lock(mutex_);
        // Closing just the write side gives the helper its end of input, while answers it still
        // sends can be read.
        if (running_) {
            ::shutdown(running_->socket, SHUT_WR);
        }
        // The wait releases the mutex, which the readers need to finish. With no helpers left it
        // returns at once.
        helper_ended_.wait_for(lock, end_grace, [this] {
            for (const auto& helper : helpers_) {
                if (!helper->ended) {
                    return false;
                }
            }
            return true;
        });
        for (const auto& helper : helpers_) {
            if (!helper->killed) {
                ::kill(helper->pid, SIGKILL);
                helper->killed = true;
            }
        }
        helpers = std::move(helpers_);
    }
    // Joined without the mutex: a reader still has to take it in finish() before it can end.
    for (const auto& helper : helpers) {
        helper->reader.join();
    }
}

// The empty Event marks the call as not streaming; take_event() drops an event line that names it.
std::uint64_t HelperClient::send(const std::string& command, const Json& arguments, Done done) {
    return open_stream(command, arguments, Event(), std::move(done));
}

// Gives an id even when the call fails. In that case `done` has already run, on the caller's
// thread, before the id is returned.
std::uint64_t HelperClient::open_stream(const std::string& command, const Json& arguments,
                                        Event event, Done done) {
    std::optional<std::string> failure;
    std::vector<std::shared_ptr<Helper>> finished;
    std::uint64_t id = 0;
    {
        std::lock_guard lock(mutex_);
        id = next_id_++;
        // Collects helpers whose readers are through. `ended` is set after a reader's last
        // callback, so a callback that sends a new call can't find its own thread here and join
        // itself.
        for (auto it = helpers_.begin(); it != helpers_.end();) {
            if ((*it)->ended) {
                finished.push_back(std::move(*it));
                it = helpers_.erase(it);
            } else {
                ++it;
            }
        }
        if (!running_) {
            failure = start_locked();
        }
        if (running_) {
            // The request is written before the call is recorded, yet a quick answer can't miss
            // it: take_line() needs the mutex that is held here.
            if (write_line(running_->socket, request_line(id, command, arguments))) {
                waiting_.emplace(id, Waiting{running_->number, std::move(done), std::move(event)});
            } else {
                failure = command_line_.front() + " does not take requests";
                ::kill(running_->pid, SIGKILL);  // its reader then fails the calls it holds
                running_->killed = true;
            }
        }
    }
    for (const auto& helper : finished) {
        helper->reader.join();  // it has done its last work under the lock
    }
    if (failure) {
        done(RelayFailure{std::move(*failure)});
    }
    return id;
}

// The helper isn't told; its late answer finds no entry and is counted as dropped.
void HelperClient::forget(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    waiting_.erase(id);
}

void HelperClient::stop_stream(std::uint64_t id) {
    std::lock_guard lock(mutex_);
    auto waiting = waiting_.find(id);
    if (!running_ || waiting == waiting_.end() || waiting->second.helper != running_->number) {
        return;  // answered already, or its helper has ended and its call failed
    }
    // The entry stays in waiting_, because the stream's `done` runs on the answer that follows, or
    // in finish() if the helper ends first.
    if (!write_line(running_->socket, stop_line(id))) {
        ::kill(running_->pid, SIGKILL);  // its reader then fails the calls it holds
        running_->killed = true;
    }
}

// Called with the mutex held. Gives the reason for a failure, or nullopt once running_ is set.
std::optional<std::string> HelperClient::start_locked() {
    const std::string& program = command_line_.front();
    int ends[2];
    // One socket pair serves both directions. Close-on-exec keeps these two descriptors out of
    // other programs the window starts; the copies made by dup2 below don't carry the flag and so
    // survive into the helper.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
        return "cannot start " + program + ": " + error_text(errno);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    // A blocked mask and ignored signals would otherwise be inherited through exec; the helper
    // starts with nothing blocked and default handling.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<char*> argv;
    for (const auto& word : command_line_) {
        argv.push_back(const_cast<char*>(word.c_str()));
    }
    argv.push_back(nullptr);
    char* no_environment[] = {nullptr};
    pid_t pid = 0;
    int error = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(),
                            no_environment);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    ::close(ends[1]);
    if (error != 0) {
        ::close(ends[0]);
        return "cannot start " + program + ": " + error_text(error);
    }
    auto helper = std::make_shared<Helper>();
    helper->number = ++started_;
    helper->pid = pid;
    helper->socket = ends[0];
    try {
        // The reader may run at once, but finish() has to wait for the mutex, so it can't look at
        // running_ before it is set below.
        helper->reader = std::thread([this, helper] { read_answers(helper); });
    } catch (const std::system_error& failed) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ::close(ends[0]);
        return "cannot start " + program + ": " + failed.what();
    }
    running_ = helper;
    helpers_.push_back(std::move(helper));
    return std::nullopt;
}

// Cuts the byte stream into lines, whatever the read sizes: "ab\nc" and then "d\n" give "ab" and
// "cd". Text without a newline when the output ends is discarded.
void HelperClient::read_answers(const std::shared_ptr<Helper>& helper) {
    std::string buffer;
    bool skipping = false;  // inside a line that grew past the limit
    char chunk[1 << 16];
    for (;;) {
        ssize_t n = ::read(helper->socket, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break;
        }
        std::string_view data(chunk, static_cast<std::size_t>(n));
        while (!data.empty()) {
            auto end = data.find('\n');
            if (skipping) {
                if (end == std::string_view::npos) {
                    break;
                }
                // The newline ends the oversized line; what follows it is read as a new line.
                skipping = false;
            } else if (end == std::string_view::npos) {
                buffer.append(data);
            } else {
                buffer.append(data.substr(0, end));
                take_line(*helper, buffer);
                buffer.clear();
            }
            // Only a line still lacking its newline can be over the limit here, as a finished one
            // has emptied the buffer.
            if (buffer.size() > max_helper_line) {
                std::string log_text;
                {
                    std::lock_guard lock(mutex_);
                    drop_line_locked("a line longer than the limit", log_text);
                }
                log_(log_text);
                buffer.clear();
                skipping = true;
            }
            data = end == std::string_view::npos ? std::string_view() : data.substr(end + 1);
        }
    }
    finish(helper);
}

void HelperClient::take_line(const Helper& helper, std::string_view line) {
    auto answer = parse_answer_line(line);
    if (!answer) {
        if (auto event = parse_event_line(line)) {
            take_event(helper, std::move(*event));
            return;
        }
    }
    Done done;
    std::string log_text;
    {
        std::lock_guard lock(mutex_);
        auto waiting = answer ? waiting_.find(answer->id) : waiting_.end();
        if (!answer) {
            drop_line_locked("not an answer", log_text);
        } else if (waiting == waiting_.end() || waiting->second.helper != helper.number) {
            drop_line_locked("no call waits for id " + std::to_string(answer->id), log_text);
        } else {
            done = std::move(waiting->second.done);
            // Erased before `done` runs, so a second answer with the same id finds nothing and
            // `done` can't run twice.
            waiting_.erase(waiting);
        }
    }
    if (done) {
        done(RelayedAnswer{answer->resolved, std::move(answer->value)});
    } else {
        log_(log_text);
    }
}

// Only this helper's reader delivers its events and its answers, one line after the other: the
// events of a call reach it in order and before its end.
void HelperClient::take_event(const Helper& helper, HelperEvent event) {
    Event deliver;
    std::string log_text;
    {
        std::lock_guard lock(mutex_);
        auto waiting = waiting_.find(event.id);
        if (waiting == waiting_.end() || waiting->second.helper != helper.number ||
            !waiting->second.event) {
            drop_line_locked("no streaming call waits for id " + std::to_string(event.id), log_text);
        } else {
            // Copied, not moved: the entry stays for the stream's further events.
            deliver = waiting->second.event;
        }
    }
    if (deliver) {
        deliver(std::move(event.event));
    } else {
        log_(log_text);
    }
}

// Counts the line under the mutex and only prepares the text, which the caller logs after
// unlocking.
void HelperClient::drop_line_locked(const std::string& why, std::string& log_text) {
    ++dropped_;
    log_text = "dropped a line from " + command_line_.front() + ": " + why + " (" +
               std::to_string(dropped_) + " dropped)";
}

// Runs last on the reader's thread. Once running_ is reset, no new call can be given this helper's
// number, so the later sweep of waiting_ finds every call it leaves behind.
void HelperClient::finish(const std::shared_ptr<Helper>& helper) {
    {
        std::lock_guard lock(mutex_);
        if (running_ == helper) {
            running_.reset();
        }
        if (!helper->killed) {  // it closed its output: of no further use, whatever it does
            ::kill(helper->pid, SIGKILL);
            helper->killed = true;
        }
        ::close(helper->socket);
    }
    int status = 0;
    // Waits without the mutex, so that other calls can go on and start a new helper meanwhile.
    while (::waitpid(helper->pid, &status, 0) < 0 && errno == EINTR) {
    }
    std::string message = end_text(command_line_.front(), status);
    std::vector<Done> orphans;
    {
        std::lock_guard lock(mutex_);
        for (auto it = waiting_.begin(); it != waiting_.end();) {
            if (it->second.helper == helper->number) {
                orphans.push_back(std::move(it->second.done));
                it = waiting_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& done : orphans) {
        done(RelayFailure{message});
    }
    {
        // Set after the orphans' callbacks, since the destructor and open_stream() take it to mean
        // that the reader can be joined.
        std::lock_guard lock(mutex_);
        helper->ended = true;
    }
    helper_ended_.notify_all();
}

HelperClient::State HelperClient::state() const {
    std::lock_guard lock(mutex_);
    if (running_) {
        return State::running;
    }
    // A failed posix_spawn() isn't counted in started_, so a first start that fails this way
    // leaves the state at not_started.
    return started_ == 0 ? State::not_started : State::ended;
}

// Stays set until the reader has seen the output end, so the process may already have exited.
pid_t HelperClient::helper_pid() const {
    std::lock_guard lock(mutex_);
    return running_ ? running_->pid : 0;
}

std::uint64_t HelperClient::helpers_started() const {
    std::lock_guard lock(mutex_);
    return started_;
}

std::uint64_t HelperClient::dropped_lines() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

}  // namespace qlr
