/*
 * Validates the arguments of a watch, opens a channel through the caller's opener and turns each
 * event into a timestamped JSON record. Two entry points share this path: run_watch parses a
 * command-line word and writes lines to streams, while serve_watch takes parsed JSON and hands
 * objects to a callback. Both check the arguments before opening anything, then stay inside the
 * handler's watch call until it returns. Failures to open and failures while watching are reported
 * with the same prefix.
 */
#include "watch.h"

#include <cstdint>
#include <cstdio>

#include "cli.h"
#include "records.h"

namespace qlr {
namespace {

// In seconds; both bounds below are themselves accepted.
constexpr std::int64_t kDefaultInterval = 5;
constexpr std::int64_t kShortestInterval = 2;
constexpr std::int64_t kLongestInterval = 3600;

struct WatchRequest {
    std::string interface_name;
    std::chrono::seconds interval{kDefaultInterval};
};

// The request, or why the arguments are not one.
std::optional<WatchRequest> parse_arguments(const Json& arguments, std::string& reason) {
    WatchRequest request;
    // On a value that is not an object, find returns end(), so serve_watch may pass any JSON here
    // and gets this reason back.
    auto name = arguments.find("interface");
    if (name == arguments.end() || !name->is_string()) {
        reason = "watch needs \"interface\", a string";
        return std::nullopt;
    }
    request.interface_name = name->get<std::string>();
    // A missing key keeps the default of 5, but a key that is present with null is refused.
    if (auto interval = arguments.find("interval_s"); interval != arguments.end()) {
        // The type test must come first: get would throw on a string and would cut 2.5 down to 2,
        // which would then pass the range test.
        if (!interval->is_number_integer() || interval->get<std::int64_t>() < kShortestInterval ||
            interval->get<std::int64_t>() > kLongestInterval) {
            reason = "\"interval_s\" must be a whole number from 2 to 3600";
            return std::nullopt;
        }
        request.interval = std::chrono::seconds(interval->get<std::int64_t>());
    }
    return request;
}

// The request, or why the words are not one.
std::optional<WatchRequest> parse_request(std::span<const std::string_view> words,
                                          std::string& reason) {
    if (words.size() != 1) {
        reason = "watch expects one JSON argument object";
        return std::nullopt;
    }
    // The false turns parse exceptions off, so malformed text comes back as a discarded value and
    // is refused like any other non-object.
    auto arguments = Json::parse(words[0].begin(), words[0].end(), nullptr, false);
    if (arguments.is_discarded() || !arguments.is_object()) {
        reason = "the arguments must be one JSON object";
        return std::nullopt;
    }
    return parse_arguments(arguments, reason);
}

const char* event_name(duduvavi::WatchEventKind kind) {
    switch (kind) {
        case duduvavi::WatchEventKind::appeared:
            return "appeared";
        case duduvavi::WatchEventKind::changed:
            return "changed";
        case duduvavi::WatchEventKind::silent:
            return "silent";
    }
    return "";
}

}  // namespace

std::string iso8601_utc(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    // Rounding down, not toward zero, keeps the time of day non-negative before 1970. One
    // millisecond before the epoch gives day -1 and a remainder of 86399999 ms, printed as
    // 1969-12-31T23:59:59.999Z.
    auto milliseconds = floor<std::chrono::milliseconds>(time);
    auto day = floor<days>(milliseconds);
    year_month_day date{day};
    hh_mm_ss clock{milliseconds - day};
    char text[32];
    std::snprintf(
        text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
        static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
        static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
        static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
    return text;
}

Json watch_event_json(const duduvavi::WatchEvent& event,
                      std::chrono::system_clock::time_point time) {
    // Json is an ordered type, so the keys appear in the order they are inserted here, with
    // "before" last.
    Json line = {{"event", event_name(event.kind)},
                 {"time", iso8601_utc(time)},
                 {"device", to_serializable_device(duduvavi::Device(event.device))}};
    if (event.before) {
        line["before"] = to_serializable_device(duduvavi::Device(*event.before));
    }
    return line;
}

std::string watch_event_line(const duduvavi::WatchEvent& event,
                             std::chrono::system_clock::time_point time) {
    return to_compact_text(watch_event_json(event, time));
}

// Returns nothing when the watch ends without an error; otherwise the value is a JSON string with
// the reason.
std::optional<Json> serve_watch(const Json& arguments, const WatchChannelOpener& open,
                                const std::atomic<bool>& stop,
                                const std::function<void(Json)>& event) {
    std::string reason;
    auto request = parse_arguments(arguments, reason);
    if (!request) {
        return Json(reason);
    }
    auto handler = open(request->interface_name);
    if (!handler) {
        return Json("Scan failed: " + handler.error().message);
    }
    auto watched = handler.value().watch(request->interval, stop,
                                         [&event](const duduvavi::WatchEvent& happened) {
                                             // The event carries no time of its own, so it is
                                             // stamped when the callback runs.
                                             event(watch_event_json(
                                                 happened, std::chrono::system_clock::now()));
                                         });
    if (!watched) {
        return Json("Scan failed: " + watched.error().message);
    }
    return std::nullopt;
}

int run_watch(std::span<const std::string_view> words, const WatchChannelOpener& open,
              const std::atomic<bool>& stop, std::ostream& out, std::ostream& err) {
    std::string reason;
    auto request = parse_request(words, reason);
    if (!request) {
        return usage_error(err, reason);
    }
    // Shared by both failure paths. Wrapping the message in Json prints it as a quoted, escaped
    // string, so it stays on one line even if it contains a newline.
    auto failure = [&err](const duduvavi::Error& error) {
        err << to_compact_text(Json("Scan failed: " + error.message)) << '\n';
        err.flush();
        return exit_rejected;
    };
    auto handler = open(request->interface_name);
    if (!handler) {
        return failure(handler.error());
    }
    auto watched =
        handler.value().watch(request->interval, stop, [&out](const duduvavi::WatchEvent& event) {
            out << watch_event_line(event, std::chrono::system_clock::now()) << '\n';
            out.flush();
        });
    // A watch can fail after it has reported events; the lines already written stay on `out` and
    // the exit status alone changes to exit_rejected.
    if (!watched) {
        return failure(watched.error());
    }
    return exit_resolved;
}

}  // namespace qlr
