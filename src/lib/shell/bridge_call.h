#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "command_handler.h"

namespace qlr {

// One call as the page posts it: {cmd: <name>, args: <object>}.
struct BridgeCall {
    std::string name;
    Json arguments;
};

// The rejection text of a message that is not such a call.
inline constexpr std::string_view invalid_bridge_message =
    "Invalid bridge message: expected {cmd: string, args: object}";

// Reads a posted message from its JSON text. A missing `args` is an empty object; anything else
// that is not of the shape above gives nothing.
std::optional<BridgeCall> parse_bridge_call(std::string_view message_json);

}  // namespace qlr
