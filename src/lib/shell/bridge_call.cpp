/*
 * Turns the JSON text posted by a page into a command name and an argument object, or into nothing
 * when the shape is wrong.
 */
#include "bridge_call.h"

namespace qlr {

std::optional<BridgeCall> parse_bridge_call(std::string_view message_json) {
    // The `false` turns exceptions off: malformed text gives a discarded value, which the
    // is_object() test rejects.
    Json message = Json::parse(message_json, nullptr, false);
    if (!message.is_object()) {
        return std::nullopt;
    }
    auto name = message.find("cmd");
    auto arguments = message.find("args");
    if (name == message.end() || !name->is_string()) {
        return std::nullopt;
    }
    if (arguments == message.end()) {
        return BridgeCall{name->get<std::string>(), Json::object()};
    }
    if (!arguments->is_object()) {
        return std::nullopt;
    }
    return BridgeCall{name->get<std::string>(), std::move(*arguments)};
}

}  // namespace qlr
