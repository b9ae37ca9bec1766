#pragma once

#include <span>
#include <string_view>

namespace qlr {

// quillora-dcp watch from a terminal: the watch of run_watch on the real engine, its channel
// opened with the raw-channel right raised for that moment, ended by SIGINT or SIGTERM (exit 0).
int watch_until_signalled(std::span<const std::string_view> words);

}  // namespace qlr
