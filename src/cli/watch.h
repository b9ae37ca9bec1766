#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "command_handler.h"
#include "dcp.h"
#include "watch_state.h"

namespace qlr {

// Opens the raw channel of a watch on the interface of this name.
using WatchChannelOpener =
    std::function<duduvavi::Result<duduvavi::Dcphandler>(const std::string&)>;

// 2026-12-16T15:30:00.123Z
[[nodiscard]] std::string iso8601_utc(std::chrono::system_clock::time_point time);

// One line of quillora-dcp watch (without its newline): the event, its time and the device's six
// fields as scan_devices gives them, and for `changed` the six as they were.
[[nodiscard]] std::string watch_event_line(const duduvavi::WatchEvent& event,
                                           std::chrono::system_clock::time_point time);

// The same as one JSON object.
[[nodiscard]] Json watch_event_json(const duduvavi::WatchEvent& event,
                                    std::chrono::system_clock::time_point time);

// The watch of quillora-dcp serve (its LinkWatcher): the arguments as for quillora-dcp watch,
// each event as the object of its line; the usage reason or the scan's failure text when it
// cannot run or fails.
[[nodiscard]] std::optional<Json> serve_watch(const Json& arguments, const WatchChannelOpener& open,
                                              const std::atomic<bool>& stop,
                                              const std::function<void(Json)>& event);

// quillora-dcp watch '{"interface": <name>, "interval_s": <n>}' (`words` after "watch"): one
// line per event on `out`, flushed at once, until `stop` is set (exit 0). No interface, or an
// interval that is not a whole number from 2 to 3600 (default 5): the usage text on `err`,
// exit 2. A channel that does not open or fails: the scan's failure text on `err`, exit 1.
int run_watch(std::span<const std::string_view> words, const WatchChannelOpener& open,
              const std::atomic<bool>& stop, std::ostream& out, std::ostream& err);

}  // namespace qlr
