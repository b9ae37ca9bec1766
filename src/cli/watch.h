#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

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

// quillora-dcp watch '{"interface": <name>, "interval_s": <n>}' (`words` after "watch"): one
// line per event on `out`, flushed at once, until `stop` is set (exit 0). No interface, or an
// interval that is not a whole number from 2 to 3600 (default 5): the usage text on `err`,
// exit 2. A channel that does not open or fails: the scan's failure text on `err`, exit 1.
int run_watch(std::span<const std::string_view> words, const WatchChannelOpener& open,
              const std::atomic<bool>& stop, std::ostream& out, std::ostream& err);

}  // namespace qlr
