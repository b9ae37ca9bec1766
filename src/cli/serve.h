#pragma once

#include <atomic>
#include <functional>
#include <istream>
#include <optional>
#include <ostream>

#include "command_handler.h"

namespace qlr {

// A watch of the link for the streaming request watch_devices: runs until `stop` is set, giving each
// event to `event` as it comes; gives the rejection value when it cannot run or fails.
using LinkWatcher = std::function<std::optional<Json>(
    const Json& arguments, const std::atomic<bool>& stop, const std::function<void(Json)>& event)>;

// quillora-dcp serve: the helper that opens raw channels for the desktop window. Reads one
// request line after another from `in` (see helper_protocol.h), hands each call to the handler
// at once and writes each answer to `out` as one line, whenever it comes and in any order. A
// line that is not a request is dropped with a note on `err`. A watch_devices request runs
// `watcher` on a thread of its own, each event an event line, until the stop line for its id;
// then, or when it fails, its answer. Returns when `in` ends, after stopping the watches; answers
// still to come are then not written. Without a watcher, watch_devices goes to the handler.
void serve(CommandHandler& handler, std::istream& in, std::ostream& out, std::ostream& err,
           const LinkWatcher& watcher = {});

}  // namespace qlr
