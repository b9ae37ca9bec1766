#pragma once

// Where the window's command handler sends the commands that open a raw channel: another
// process that holds the right to open one (quillora-dcp serve, see helper_client.h).

#include <cstdint>
#include <functional>
#include <string>
#include <variant>

#include "command_handler.h"

namespace qlr {

// The command's own answer, as the other process's handler gave it.
struct RelayedAnswer {
    bool resolved;
    Json value;
};

// Why no answer came: the other process could not be started, or ended before answering.
struct RelayFailure {
    std::string message;
};

using RelayOutcome = std::variant<RelayedAnswer, RelayFailure>;

class CommandRelay {
public:
    using Done = std::function<void(RelayOutcome)>;
    using Event = std::function<void(Json)>;

    virtual ~CommandRelay() = default;

    // Sends one call. `done` runs at most once, on a thread of the relay's own or before send()
    // returns; it does not run once the call has been forgotten. Gives the call's id.
    virtual std::uint64_t send(const std::string& command, const Json& arguments, Done done) = 0;

    // The call's answer is no longer wanted (its time limit has passed): an answer that still
    // comes for it is dropped as one for an unknown call.
    virtual void forget(std::uint64_t id) = 0;

    // Sends one streaming call: each of its events goes to `event`, in the order they came, on
    // the relay's thread, until `done` runs once with its answer (after stop_stream(), or when
    // it failed) or with why it ended without one. Gives the call's id.
    virtual std::uint64_t open_stream(const std::string& command, const Json& arguments,
                                      Event event, Done done) = 0;

    // Asks the other process to end the streaming call; its answer then goes to `done`.
    virtual void stop_stream(std::uint64_t id) = 0;
};

}  // namespace qlr
