#include "command_handler.h"

#include <pthread.h>

#include <atomic>
#include <exception>
#include <initializer_list>
#include <optional>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include "command_relay.h"
#include "deadline_timer.h"
#include "records.h"

namespace qlr {
namespace {

using Clock = DeadlineTimer::Clock;

// The text of a single Set that the device confirmed.
constexpr std::string_view set_successful = "Code 00: Set successful";

// One call of a device command, shared by its worker and its deadline. Whichever claims
// `answered_` first answers; the other does nothing. Only the claimant touches `reply_`, so the
// reply needs no lock; the atomic is the one thing the two threads share.
class PendingCall {
public:
    explicit PendingCall(Reply reply) : reply_(std::move(reply)) {}

    void resolve(Json value) { answer(true, std::move(value)); }
    void reject(Json value) { answer(false, std::move(value)); }

private:
    void answer(bool resolved, Json value) {
        if (answered_.exchange(true, std::memory_order_acq_rel)) {
            return;
        }
        Reply reply = std::move(reply_);  // released as soon as the call is answered
        try {
            (resolved ? reply.resolve : reply.reject)(std::move(value));
        } catch (...) {
            // A reply that throws on a worker or timer thread has no one to report to.
        }
    }

    std::atomic<bool> answered_{false};
    Reply reply_;
};

// A fatal engine error, carried out of the job to its boundary.
struct FailedJob {
    std::string message;
};

// A job that ends without a value but with a text of its own to reject the call with.
struct RejectedJob {
    std::string text;
};

template <typename T>
T take(duduvavi::Result<T>&& result) {
    if (!result) {
        throw FailedJob{result.error().message};
    }
    return std::move(result).value();
}

// A decoded device command: the job and the texts its call may be rejected with.
struct DeviceCommand {
    std::string timeout_text;
    std::string (*failure_text)(const std::string& message);
    std::function<Json(DeviceOperations&)> work;  // runs on the worker
    // Whether the job opens a raw channel, which only the helper may do when the handler has a
    // relay. A command that sends no raw frame (the host's own lists, UDP) says false and
    // runs in the window's process.
    bool opens_raw_channel = true;
};

std::string scan_failure(const std::string& message) { return "Scan failed: " + message; }
std::string thread_panicked(const std::string&) { return "Thread panicked"; }

// Decodes the keys in order into `values`; on the first key that is missing or not a string,
// the invalid-argument text naming it and the command.
std::optional<std::string> decode(const std::string& command, const Json& arguments,
                                  std::initializer_list<const char*> keys,
                                  std::vector<std::string>& values) {
    for (const char* key : keys) {
        std::string prefix = std::string("invalid args `") + key + "` for command `" + command + "`: ";
        auto found = arguments.is_object() ? arguments.find(key) : arguments.end();
        if (!arguments.is_object() || found == arguments.end()) {
            return prefix + "command " + command + " missing required key " + key;
        }
        if (!found->is_string()) {
            return prefix + "invalid type: " + found->type_name() + ", expected a string";
        }
        values.push_back(found->get<std::string>());
    }
    return std::nullopt;
}

using Decoded = std::variant<DeviceCommand, std::string>;  // the command, or why it is refused

// A command on one device (interface and MAC) whose job runs `work`; nothing for another name.
std::optional<Decoded> decode_device_action(const std::string& name, const Json& arguments) {
    struct Action {
        const char* name;
        const char* timeout_text;
        std::string (*failure_text)(const std::string& message);
        Json (*work)(DeviceOperations&, const std::string& interface, const std::string& mac);
    };
    static constexpr Action kActions[] = {
        {"get_device_details", "Get device details timeout after 10 seconds",
         [](const std::string& message) { return "Get device details failed: " + message; },
         [](DeviceOperations& operations, const std::string& interface, const std::string& mac) {
             auto details = take(operations.get_device_details(interface, mac));
             if (!details) {
                 throw RejectedJob{"No response received"};
             }
             return to_device_details_json(std::move(*details));
         }},
        {"flash_led", "Flash LED timeout after 10 seconds",
         [](const std::string& message) { return "Flash LED failed: " + message; },
         [](DeviceOperations& operations, const std::string& interface, const std::string& mac) {
             return Json(take(operations.flash_led(interface, mac)));
         }},
        {"reset_to_factory", "Reset to factory timeout after 10 seconds",
         [](const std::string& message) { return "Reset to factory failed: " + message; },
         [](DeviceOperations& operations, const std::string& interface, const std::string& mac) {
             return Json(take(operations.reset_to_factory(interface, mac)));
         }},
    };
    for (const auto& action : kActions) {
        if (name != action.name) {
            continue;
        }
        std::vector<std::string> a;
        if (auto refused = decode(name, arguments, {"interface", "mac"}, a)) {
            return Decoded(std::move(*refused));
        }
        return Decoded(DeviceCommand{action.timeout_text, action.failure_text,
                                     [work = action.work, a = std::move(a)](DeviceOperations& o) {
                                         return work(o, a[0], a[1]);
                                     }});
    }
    return std::nullopt;
}

// The device command of this name with its arguments; nothing for another name.
std::optional<Decoded> decode_device_command(const std::string& name, const Json& arguments) {
    std::vector<std::string> a;
    if (name == "scan_devices") {
        if (auto refused = decode(name, arguments, {"interface"}, a)) {
            return Decoded(std::move(*refused));
        }
        return Decoded(DeviceCommand{
            "Scan timeout after 10 seconds", scan_failure,
            [interface = std::move(a[0])](DeviceOperations& operations) {
                auto devices = take(operations.identify_all(interface));
                Json list = Json::array();
                for (auto& device : devices) {
                    list.push_back(to_serializable_device(std::move(device)));
                }
                return list;
            }});
    }
    if (name == "set_ip") {
        if (auto refused = decode(name, arguments, {"interface", "mac", "ip", "netmask", "gateway"}, a)) {
            return Decoded(std::move(*refused));
        }
        return Decoded(DeviceCommand{
            "Set IP timeout after 10 seconds", thread_panicked,
            [a = std::move(a)](DeviceOperations& operations) {
                auto text = take(operations.set_ip_configuration(a[0], a[1], a[2], a[3], a[4]));
                return Json(text == set_successful);
            }});
    }
    if (name == "set_name_of_station") {
        if (auto refused = decode(name, arguments, {"interface", "mac", "name"}, a)) {
            return Decoded(std::move(*refused));
        }
        return Decoded(DeviceCommand{
            "Set name of station timeout after 10 seconds", thread_panicked,
            [a = std::move(a)](DeviceOperations& operations) {
                auto text = take(operations.set_name_of_station(a[0], a[1], a[2]));
                return Json(text == set_successful);
            }});
    }
    if (name == "set_name_and_ip_configuration") {
        if (auto refused = decode(name, arguments,
                                  {"interface", "mac", "name", "ip", "netmask", "gateway"}, a)) {
            return Decoded(std::move(*refused));
        }
        return Decoded(DeviceCommand{
            "Set name and IP configuration timeout after 10 seconds", thread_panicked,
            [a = std::move(a)](DeviceOperations& operations) {
                return Json(take(operations.set_name_and_ip_configuration(a[0], a[1], a[2], a[3],
                                                                          a[4], a[5])));
            }});
    }
    if (name == "read_identification") {
        if (auto refused = decode(name, arguments, {"interface", "ip"}, a)) {
            return Decoded(std::move(*refused));
        }
        return Decoded(DeviceCommand{
            "Read identification timeout after 10 seconds",
            [](const std::string& message) { return "Read identification failed: " + message; },
            [a = std::move(a)](DeviceOperations& operations) {
                return to_identification_json(take(operations.read_identification(a[0], a[1])));
            },
            false});
    }
    if (name == "read_topology") {
        if (auto refused = decode(name, arguments, {"interface", "ip"}, a)) {
            return Decoded(std::move(*refused));
        }
        return Decoded(DeviceCommand{
            "Read topology timeout after 10 seconds",
            [](const std::string& message) { return "Read topology failed: " + message; },
            [a = std::move(a)](DeviceOperations& operations) {
                return to_topology_json(take(operations.read_topology(a[0], a[1])));
            },
            false});
    }
    return decode_device_action(name, arguments);
}

// The worker job: one engine operation and its value, or the failure text. Every exception
// ends here, at the job's boundary.
void run_job(std::shared_ptr<PendingCall> call, DeviceCommand command,
             std::shared_ptr<DeviceOperations> operations) {
    pthread_setname_np(pthread_self(), "qlr-job");
    std::optional<std::string> failure;
    Json value;
    try {
        value = command.work(*operations);
    } catch (const RejectedJob& rejected) {
        call->reject(Json(rejected.text));
        return;
    } catch (const FailedJob& error) {
        failure = error.message;
    } catch (const std::exception& error) {
        failure = error.what();
    } catch (...) {
        failure = "unknown error";
    }
    if (failure) {
        call->reject(Json(command.failure_text(*failure)));
    } else {
        call->resolve(std::move(value));
    }
}

Json list_interfaces(const InterfaceLister& lister) {
    Json list = Json::array();
    try {
        auto entries = lister();
        if (entries) {
            for (const auto& record : to_network_interfaces(entries.value())) {
                list.push_back(record);
            }
        }
    } catch (...) {
        return Json::array();  // an enumeration the system refuses gives the empty list
    }
    return list;
}

}  // namespace

CommandHandler::CommandHandler(std::shared_ptr<DeviceOperations> operations,
                               InterfaceLister list_interfaces,
                               std::chrono::nanoseconds time_limit)
    : CommandHandler(std::move(operations), std::move(list_interfaces), nullptr, time_limit) {}

CommandHandler::CommandHandler(std::shared_ptr<DeviceOperations> operations,
                               InterfaceLister list_interfaces,
                               std::shared_ptr<CommandRelay> raw_channel_relay,
                               std::chrono::nanoseconds time_limit)
    : operations_(std::move(operations)),
      list_interfaces_(std::move(list_interfaces)),
      relay_(std::move(raw_channel_relay)),
      time_limit_(time_limit),
      timer_(std::make_unique<DeadlineTimer>()) {}

CommandHandler::~CommandHandler() = default;

void CommandHandler::handle(const std::string& name, const Json& arguments, Reply reply) {
    if (name == "get_interfaces") {
        reply.resolve(list_interfaces(list_interfaces_));
        return;
    }
    auto decoded = decode_device_command(name, arguments);
    if (!decoded) {
        reply.reject(Json("Command " + name + " not found"));
        return;
    }
    if (auto* refused = std::get_if<std::string>(&*decoded)) {
        reply.reject(Json(std::move(*refused)));
        return;
    }
    auto command = std::get<DeviceCommand>(std::move(*decoded));
    auto call = std::make_shared<PendingCall>(std::move(reply));
    auto failure_text = command.failure_text;
    auto deadline = Clock::now() + time_limit_;  // the hand-over: the limit counts from here

    if (relay_ && command.opens_raw_channel) {
        // The relay holds the call until it answers or forgets it; the deadline makes it forget.
        auto id = relay_->send(name, arguments, [call, failure_text](RelayOutcome outcome) {
            if (auto* answer = std::get_if<RelayedAnswer>(&outcome)) {
                if (answer->resolved) {
                    call->resolve(std::move(answer->value));
                } else {
                    call->reject(std::move(answer->value));
                }
            } else {
                call->reject(Json(failure_text(std::get<RelayFailure>(outcome).message)));
            }
        });
        timer_->schedule(deadline, [weak = std::weak_ptr<PendingCall>(call),
                                    text = command.timeout_text, relay = relay_, id] {
            if (auto pending = weak.lock()) {
                pending->reject(Json(text));
            }
            relay->forget(id);
        });
        return;
    }

    // The deadline holds the call weakly, so a call answered by its worker is freed at once and
    // its deadline later finds nothing.
    timer_->schedule(deadline,
                     [weak = std::weak_ptr<PendingCall>(call), text = command.timeout_text] {
                         if (auto pending = weak.lock()) {
                             pending->reject(Json(text));
                         }
                     });
    try {
        std::thread(run_job, call, std::move(command), operations_).detach();
    } catch (const std::exception& error) {  // no thread for the job
        call->reject(Json(failure_text(error.what())));
    }
}

}  // namespace qlr
