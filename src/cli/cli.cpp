/*
 * Turns one command line into one handler call and one printed answer. The word count and the JSON
 * are checked first, and a failure there ends with the usage text before the handler is reached.
 * Otherwise the call goes out with a pair of reply functions that fulfil a shared promise, and the
 * calling thread waits on its future. Which of the two replies came decides both the stream and
 * the exit status.
 */
#include "cli.h"

#include <future>
#include <memory>
#include <utility>

#include "records.h"

namespace qlr {
namespace {

// Printed after the reason on each usage error; the tests look for its first line word for word.
constexpr std::string_view usage =
    "usage: quillora-dcp <command> ['<json arguments>']\n"
    "       quillora-dcp --help\n"
    "       quillora-dcp serve\n"
    "       quillora-dcp watch '{\"interface\": <name>, \"interval_s\": <2..3600, default 5>}'\n";

// The tests match the command lines in this text including their column spacing, so a realigned
// table needs its tests changed too. The list is not used for checking: an unknown command goes to
// the handler, whose rejection gives exit status 1, not 2.
constexpr std::string_view help =
    "quillora-dcp: runs one command of the Quillora PROFINET Configurator and prints its JSON\n"
    "answer, exactly as the application's page receives it.\n"
    "\n"
    "usage: quillora-dcp <command> ['<json arguments>']\n"
    "\n"
    "commands, with the keys of their argument object (every value a JSON string):\n"
    "  get_interfaces                  (none)\n"
    "  scan_devices                    interface\n"
    "  set_ip                          interface, mac, ip, netmask, gateway\n"
    "  set_name_of_station             interface, mac, name\n"
    "  set_name_and_ip_configuration   interface, mac, name, ip, netmask, gateway\n"
    "  get_device_details              interface, mac\n"
    "  flash_led                       interface, mac\n"
    "  reset_to_factory                interface, mac\n"
    "  read_identification             interface, ip\n"
    "  read_topology                   interface, ip\n"
    "\n"
    "A resolved answer is printed on standard output (exit status 0), a rejection on standard\n"
    "error (exit status 1); usage errors exit with status 2. The device commands need the right\n"
    "to open raw channels (root, or the cap_net_raw capability) and end within 10 seconds;\n"
    "read_identification and read_topology speak UDP to the device's IP address and need no such\n"
    "right.\n"
    "\n"
    "example: quillora-dcp scan_devices '{\"interface\":\"eth0\"}'\n"
    "\n"
    "quillora-dcp serve opens the raw channels for the desktop window, which holds no privilege:\n"
    "it reads one JSON request per line on standard input, {\"id\":1,\"command\":...,\"arguments\":{...}},\n"
    "writes one answer per line on standard output, {\"id\":1,\"value\":...} or {\"id\":1,\"error\":...},\n"
    "and ends when its standard input ends.\n"
    "\n"
    "quillora-dcp watch '{\"interface\":\"eth0\",\"interval_s\":5}' watches the link: an Identify All\n"
    "every interval_s seconds (a whole number from 2 to 3600, default 5) and the devices' Hellos in\n"
    "between. One JSON line per event on standard output, {\"event\":\"appeared\"|\"changed\"|\"silent\",\n"
    "\"time\":...,\"device\":{...}}, with \"before\" for a change; silent means no answer to 3 scans in\n"
    "a row. It tracks at most 10000 devices. SIGINT or SIGTERM end it (exit status 0).\n";

}  // namespace

// Returns the status so that a caller can report and leave in one return statement.
int usage_error(std::ostream& err, std::string_view reason) {
    err << "quillora-dcp: " << reason << '\n' << usage;
    return exit_usage;
}

int run_cli(std::span<const std::string_view> words, CommandHandler& handler, std::ostream& out,
            std::ostream& err) {
    // Help counts when it is the sole word. With a second word, as in "--help scan_devices", the
    // line is treated as a command with arguments and fails because scan_devices is not JSON.
    if (words.size() == 1 && (words[0] == "--help" || words[0] == "-h")) {
        out << help;
        return exit_resolved;
    }
    if (words.empty() || words.size() > 2) {
        return usage_error(err, "expected a command and at most one JSON argument object");
    }
    // Without a second word the handler gets an empty object, so a missing key is its rejection
    // (exit 1) and not a usage error.
    Json arguments = Json::object();
    if (words.size() == 2) {
        // The last argument turns exceptions off: bad input, the empty string included, yields a
        // discarded value, which has to be tested before the type.
        arguments = Json::parse(words[1].begin(), words[1].end(), nullptr, false);
        if (arguments.is_discarded()) {
            return usage_error(err, "the arguments are not valid JSON");
        }
        // Valid JSON such as null, "eth0" or ["eth0"] gets this far and is refused here.
        if (!arguments.is_object()) {
            return usage_error(err, "the arguments must be one JSON object");
        }
    }

    struct Answer {
        bool resolved;
        Json value;
    };
    // Shared because both reply functions hold it, and they may be called on another thread.
    auto answer = std::make_shared<std::promise<Answer>>();
    auto answered = answer->get_future();
    // Exactly one of the two replies must be called, once: a second set_value throws
    // std::future_error, and with none the get() below keeps waiting, as this function still holds
    // the promise.
    handler.handle(std::string(words[0]), arguments,
                   Reply{[answer](Json value) { answer->set_value({true, std::move(value)}); },
                         [answer](Json value) { answer->set_value({false, std::move(value)}); }});
    auto [resolved, value] = answered.get();
    (resolved ? out : err) << to_compact_text(value) << '\n';
    (resolved ? out : err).flush();
    return resolved ? exit_resolved : exit_rejected;
}

}  // namespace qlr
