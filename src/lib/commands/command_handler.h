#pragma once

// Contract between the command layer and its front ends (the desktop shell, the command-line
// tool). The implementation fills this in; the shape of handle() and Reply is fixed.

#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "device_operations.h"

namespace qlr {

using Json = nlohmann::ordered_json;

// Answers one call. Exactly one of the two is called, exactly once, from any thread.
struct Reply {
    std::function<void(Json)> resolve;
    std::function<void(Json)> reject;
};

class CommandRelay;
class DeadlineTimer;

// The commands of the page. get_interfaces runs inline; each device command runs
// its one engine operation on a thread of its own and is answered at the first of the job's end
// and the time limit, counted from the hand-over to that thread. The deadlines of all calls are
// kept by one timer thread per handler, so a waiting call holds no thread but its worker. A job
// still running at its deadline runs on, detached, and its result is discarded.
//
// A handler given a relay (the window's) runs no command that opens a raw channel itself: it
// sends such a call to the relay and answers the page with the relay's answer, under the same
// time limit and with the same texts. Which commands open a raw channel is a column of the
// command table; the others (get_interfaces among them) run here.
class CommandHandler {
public:
    static constexpr std::chrono::nanoseconds product_time_limit = std::chrono::seconds(10);

    // The real engine and the product's 10-second limit (library qlr_commands).
    CommandHandler();
    CommandHandler(std::shared_ptr<DeviceOperations> operations, InterfaceLister list_interfaces,
                   std::chrono::nanoseconds time_limit = product_time_limit);
    CommandHandler(std::shared_ptr<DeviceOperations> operations, InterfaceLister list_interfaces,
                   std::shared_ptr<CommandRelay> raw_channel_relay,
                   std::chrono::nanoseconds time_limit = product_time_limit);
    // Joins the timer thread. Jobs still running answer their calls when they end; their
    // deadlines no longer fire.
    ~CommandHandler();
    CommandHandler(const CommandHandler&) = delete;
    CommandHandler& operator=(const CommandHandler&) = delete;

    // Takes one call: the command's name and its arguments as one JSON object. get_interfaces
    // and every rejection of a bad call are answered before handle() returns; the device
    // commands are answered later from a worker or timer thread.
    void handle(const std::string& name, const Json& arguments, Reply reply);

    // Where it sends the commands that open a raw channel; none when it runs them itself.
    [[nodiscard]] std::shared_ptr<CommandRelay> raw_channel_relay() const { return relay_; }

private:
    std::shared_ptr<DeviceOperations> operations_;
    InterfaceLister list_interfaces_;
    std::shared_ptr<CommandRelay> relay_;
    std::chrono::nanoseconds time_limit_;
    std::unique_ptr<DeadlineTimer> timer_;  // last: its pending deadlines go first
};

}  // namespace qlr
