/*
 * Builds and reads the messages of the helper protocol: one JSON object per line, with an id and
 * further members that tell the kinds apart. The parsers give nullopt for malformed JSON, a wrong
 * number of members or a member of the wrong type, so a caller can try one kind after another.
 */
#include "helper_protocol.h"

namespace qlr {
namespace {

std::string line_of(const Json& object) {
    // The compact form has no line breaks and escapes those inside strings, so the newline added
    // here is the only one. Invalid UTF-8 is replaced instead of throwing.
    return object.dump(-1, ' ', false, Json::error_handler_t::replace) + '\n';
}

std::optional<std::uint64_t> id_of(const Json& object) {
    auto id = object.find("id");
    // Accepts 7, but not -7, 7.0 or "7".
    if (id == object.end() || !id->is_number_unsigned()) {
        return std::nullopt;
    }
    return id->get<std::uint64_t>();
}

}  // namespace

std::string request_line(std::uint64_t id, const std::string& command, const Json& arguments) {
    return line_of(Json{{"id", id}, {"command", command}, {"arguments", arguments}});
}

std::string answer_line(std::uint64_t id, bool resolved, const Json& value) {
    return line_of(Json{{"id", id}, {resolved ? "value" : "error", value}});
}

std::string event_line(std::uint64_t id, const Json& event) {
    return line_of(Json{{"id", id}, {"event", event}});
}

std::string stop_line(std::uint64_t id) {
    return line_of(Json{{"id", id}, {"stop", true}});
}

std::optional<HelperRequest> parse_request_line(std::string_view line) {
    // With exceptions off, malformed text gives a discarded value, which is_object() rejects.
    Json object = Json::parse(line, nullptr, false);
    if (!object.is_object() || object.size() != 3) {
        return std::nullopt;
    }
    auto id = id_of(object);
    auto command = object.find("command");
    auto arguments = object.find("arguments");
    if (!id || command == object.end() || !command->is_string() || arguments == object.end() ||
        !arguments->is_object()) {
        return std::nullopt;
    }
    return HelperRequest{*id, command->get<std::string>(), std::move(*arguments)};
}

std::optional<HelperAnswer> parse_answer_line(std::string_view line) {
    Json object = Json::parse(line, nullptr, false);
    // Two members leave room for just one beside the id, so a line can't carry both "value" and
    // "error".
    if (!object.is_object() || object.size() != 2) {
        return std::nullopt;
    }
    auto id = id_of(object);
    if (!id) {
        return std::nullopt;
    }
    if (auto value = object.find("value"); value != object.end()) {
        return HelperAnswer{*id, true, std::move(*value)};
    }
    if (auto error = object.find("error"); error != object.end()) {
        return HelperAnswer{*id, false, std::move(*error)};
    }
    return std::nullopt;
}

std::optional<HelperEvent> parse_event_line(std::string_view line) {
    Json object = Json::parse(line, nullptr, false);
    if (!object.is_object() || object.size() != 2) {
        return std::nullopt;
    }
    auto id = id_of(object);
    auto event = object.find("event");
    if (!id || event == object.end() || !event->is_object()) {
        return std::nullopt;
    }
    return HelperEvent{*id, std::move(*event)};
}

std::optional<std::uint64_t> parse_stop_line(std::string_view line) {
    Json object = Json::parse(line, nullptr, false);
    if (!object.is_object() || object.size() != 2) {
        return std::nullopt;
    }
    auto stop = object.find("stop");
    // Must be the boolean: 1 or "true" is refused.
    if (stop == object.end() || *stop != true) {
        return std::nullopt;
    }
    return id_of(object);
}

}  // namespace qlr
