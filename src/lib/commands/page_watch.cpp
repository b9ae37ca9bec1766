/*
 * Turns the page's two calls into one streaming call on the relay, and that stream's events and
 * end into messages pushed to the page. The state sits in a shared block that the relay's
 * callbacks hold only weakly, so a callback arriving after destruction finds nothing to do. One
 * mutex guards the running flag, the watch number and the pushes. The end callback, not the stop
 * call, frees the slot for the next watch.
 */
#include "page_watch.h"

#include <cstdint>
#include <mutex>
#include <variant>

namespace qlr {
namespace {

constexpr const char* start_command = "watch_devices";
constexpr const char* stop_command = "stop_watch";

// Gives an empty text for a stream that resolved, which the end callback turns into null. A
// rejection that is a string passes unchanged; another value is dumped behind the prefix.
std::string end_text(RelayOutcome outcome) {
    if (auto* answer = std::get_if<RelayedAnswer>(&outcome)) {
        if (answer->resolved) {
            return {};
        }
        return answer->value.is_string() ? answer->value.get<std::string>()
                                         : "Scan failed: " + answer->value.dump();
    }
    return "Scan failed: " + std::get<RelayFailure>(outcome).message;
}

}  // namespace

struct PageWatch::State {
    std::mutex mutex;
    std::shared_ptr<CommandRelay> relay;
    Push push;
    bool closed = false;
    std::uint64_t started = 0;  // watches started, the running one's number
    bool running = false;
    std::uint64_t call = 0;  // the running watch's call on the relay, once sent

    // The caller holds the mutex, which keeps the messages one at a time and makes the check of
    // closed reliable.
    void push_locked(std::uint64_t watch, const char* key, Json value) {
        if (!closed) {
            push(Json{{"watch", watch}, {key, std::move(value)}});
        }
    }
};

PageWatch::PageWatch(std::shared_ptr<CommandRelay> relay, Push push)
    : state_(std::make_shared<State>()) {
    state_->relay = std::move(relay);
    state_->push = std::move(push);
}

PageWatch::~PageWatch() {
    std::uint64_t call = 0;
    {
        // Taking the mutex waits out a push in progress; later ones see closed and drop their
        // message.
        std::lock_guard lock(state_->mutex);
        state_->closed = true;
        call = state_->running ? state_->call : 0;
    }
    // Called outside the lock, because the stream's callbacks take the same mutex.
    if (call != 0) {
        state_->relay->stop_stream(call);
    }
}

bool PageWatch::handles(const std::string& name) {
    return name == start_command || name == stop_command;
}

void PageWatch::handle(const std::string& name, const Json& arguments, const Reply& reply) {
    auto& state = *state_;
    if (!state.relay) {
        reply.reject(Json("Command " + name + " not found"));
        return;
    }
    if (name == stop_command) {
        std::uint64_t call = 0;
        {
            std::lock_guard lock(state.mutex);
            call = state.running ? state.call : 0;
        }
        if (call != 0) {
            state.relay->stop_stream(call);
        }
        reply.resolve(nullptr);
        return;
    }
    auto interface_name = arguments.find("interface");
    if (interface_name == arguments.end() || !interface_name->is_string()) {
        reply.reject(Json("invalid args `interface` for command watch_devices: expected a string"));
        return;
    }
    std::uint64_t watch = 0;
    {
        std::lock_guard lock(state.mutex);
        if (state.running) {
            reply.reject(Json("A watch is already running"));
            return;
        }
        state.running = true;
        state.call = 0;
        watch = ++state.started;
    }
    // The page learns the number before the first message that carries it.
    reply.resolve(Json{{"watch", watch}});
    std::weak_ptr<State> weak = state_;
    auto call = state.relay->open_stream(
        start_command, arguments,
        [weak, watch](Json event) {
            if (auto held = weak.lock()) {
                std::lock_guard lock(held->mutex);
                held->push_locked(watch, "event", std::move(event));
            }
        },
        [weak, watch](RelayOutcome outcome) {
            auto held = weak.lock();
            if (!held) {
                return;
            }
            auto text = end_text(std::move(outcome));
            std::lock_guard lock(held->mutex);
            // An end that belongs to an earlier number must not clear the flag of a newer watch.
            if (held->started == watch) {
                held->running = false;
            }
            held->push_locked(watch, "end", text.empty() ? Json() : Json(text));
        });
    std::lock_guard lock(state.mutex);
    // The stream may have ended while open_stream() was still returning, so the call is kept only
    // if this watch still runs.
    if (state.running && state.started == watch) {
        state.call = call;
    }
}

}  // namespace qlr
