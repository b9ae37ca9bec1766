#pragma once

// The line protocol between the window and quillora-dcp serving it (quillora-dcp serve): one
// compact JSON object per line each way. A request names its call by an id the window chooses;
// the answer repeats the id and carries either the command's value or its rejection.
//   request: {"id":7,"command":"scan_devices","arguments":{"interface":"eth0"}}
//   answer:  {"id":7,"value":[...]}   or   {"id":7,"error":"Scan failed: ..."}
// A streaming call (watch_devices) is answered by event lines with its id until the window's
// stop line for that id; it then ends with an answer as any other call, as it does when it fails.
//   event:   {"id":7,"event":{"event":"appeared",...}}
//   stop:    {"id":7,"stop":true}

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "command_handler.h"

namespace qlr {

// The longest line either side reads; a longer one is dropped whole.
inline constexpr std::size_t max_helper_line = std::size_t{64} << 20;

struct HelperRequest {
    std::uint64_t id;
    std::string command;
    Json arguments;
};

struct HelperAnswer {
    std::uint64_t id;
    bool resolved;
    Json value;
};

struct HelperEvent {
    std::uint64_t id;
    Json event;
};

// The lines, each ending in '\n'. Texts that are not UTF-8 are written with U+FFFD in their place.
std::string request_line(std::uint64_t id, const std::string& command, const Json& arguments);
std::string answer_line(std::uint64_t id, bool resolved, const Json& value);
std::string event_line(std::uint64_t id, const Json& event);
std::string stop_line(std::uint64_t id);

// A line (without its '\n') read back; nothing for a line of any other shape: not JSON, not an
// object, an id that is not a non-negative integer, a missing or extra member.
std::optional<HelperRequest> parse_request_line(std::string_view line);
std::optional<HelperAnswer> parse_answer_line(std::string_view line);
std::optional<HelperEvent> parse_event_line(std::string_view line);
std::optional<std::uint64_t> parse_stop_line(std::string_view line);

}  // namespace qlr
