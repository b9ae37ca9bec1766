#pragma once

// The window's watch of the link: the page's calls watch_devices {interface, interval_s} and
// stop_watch {}. The watch opens a raw channel, so it runs in the raw-channel helper as one
// streaming call; one runs at a time. watch_devices answers at once with the watch's number,
// {"watch":3}; then each event, and at last the watch's end, is pushed to the page as one message:
//   {"watch":3,"event":{"event":"appeared","time":...,"device":{...}}}
//   {"watch":3,"end":null}                        stopped by stop_watch
//   {"watch":3,"end":"Scan failed: <reason>"}     it could not run, failed, or its helper ended

#include <functional>
#include <memory>
#include <string>

#include "command_handler.h"
#include "command_relay.h"

namespace qlr {

class PageWatch {
public:
    using Push = std::function<void(Json)>;

    // `push` is called with one message at a time, never after the watch is destroyed.
    PageWatch(std::shared_ptr<CommandRelay> relay, Push push);
    // Stops the running watch; its end is not pushed.
    ~PageWatch();
    PageWatch(const PageWatch&) = delete;
    PageWatch& operator=(const PageWatch&) = delete;

    static bool handles(const std::string& name);
    // One of its calls, answered before it returns.
    void handle(const std::string& name, const Json& arguments, const Reply& reply);

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace qlr
