// Test tool, never installed: one long-lived CommandHandler on the real engine that runs rounds of
// overlapping scans and Sets against the device simulator until its time is up. After each round
// (every call answered, every worker gone) it prints one JSON line with its resident memory, open
// descriptors and threads, so a test can see whether any of them grows. Run it only inside a
// network namespace made for a test.
//
//   soak_driver --iface IF --device MAC --silent MAC --seconds S

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "command_handler.h"

namespace {

using Clock = std::chrono::steady_clock;
using qlr::Json;

struct Options {
    std::string interface_name;
    std::string device_mac;
    std::string silent_mac;
    double seconds = 60;
};

std::optional<Options> parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string key = argv[i];
        std::string value = argv[i + 1];
        if (key == "--iface") {
            options.interface_name = value;
        } else if (key == "--device") {
            options.device_mac = value;
        } else if (key == "--silent") {
            options.silent_mac = value;
        } else if (key == "--seconds") {
            options.seconds = std::stod(value);
        } else {
            return std::nullopt;
        }
    }
    if (argc % 2 == 0 || options.interface_name.empty() || options.device_mac.empty() ||
        options.silent_mac.empty()) {
        return std::nullopt;
    }
    return options;
}

struct ProcessSample {
    long rss_kib = 0;
    long threads = 0;
    long descriptors = 0;
};

ProcessSample sample_process() {
    ProcessSample sample;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0) {
            sample.rss_kib = std::stol(line.substr(6));
        } else if (line.rfind("Threads:", 0) == 0) {
            sample.threads = std::stol(line.substr(8));
        }
    }
    for ([[maybe_unused]] const auto& entry :
         std::filesystem::directory_iterator("/proc/self/fd")) {
        ++sample.descriptors;
    }
    return sample;
}

struct Answer {
    bool resolved = false;
    Json value;
};

// The answers of one round's calls, by slot; counts any answer beyond the first of a call.
class RoundAnswers {
  public:
    explicit RoundAnswers(std::size_t calls) : answers_(calls), unanswered_(calls) {}

    qlr::Reply reply_for(std::shared_ptr<RoundAnswers> self, std::size_t slot) {
        return qlr::Reply{[self, slot](Json value) { self->take(slot, true, std::move(value)); },
                          [self, slot](Json value) { self->take(slot, false, std::move(value)); }};
    }

    bool wait(std::chrono::seconds limit) {
        std::unique_lock lock(mutex_);
        return answered_.wait_for(lock, limit, [this] { return unanswered_ == 0; });
    }

    std::vector<std::optional<Answer>> answers() {
        std::lock_guard lock(mutex_);
        return answers_;
    }

    int extra() {
        std::lock_guard lock(mutex_);
        return extra_;
    }

  private:
    void take(std::size_t slot, bool resolved, Json value) {
        std::lock_guard lock(mutex_);
        if (answers_[slot]) {
            ++extra_;
            return;
        }
        answers_[slot] = Answer{resolved, std::move(value)};
        --unanswered_;
        answered_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable answered_;
    std::vector<std::optional<Answer>> answers_;
    std::size_t unanswered_;
    int extra_ = 0;
};

// One call of a round and what its answer must be.
struct PlannedCall {
    std::string name;
    Json arguments;
    std::function<bool(const Answer&)> expected;
};

bool resolves_with(const Answer& answer, const Json& value) {
    return answer.resolved && answer.value == value;
}

std::vector<PlannedCall> plan_round(const Options& options, int round) {
    const std::string name = "soak-" + std::to_string(round % 7);
    const std::string ip = "10.9.0." + std::to_string(30 + round % 50);
    Json set_both = {{"interface", options.interface_name},
                     {"mac", options.device_mac},
                     {"name", name},
                     {"ip", ip},
                     {"netmask", "255.255.255.0"},
                     {"gateway", "10.9.0.1"}};
    Json silent = set_both;
    silent["mac"] = options.silent_mac;
    auto lists_devices = [](const Answer& answer) {
        return answer.resolved && answer.value.is_array() && answer.value.size() >= 2;
    };
    auto is_true = [](const Answer& answer) { return resolves_with(answer, true); };
    return {
        {"scan_devices", {{"interface", options.interface_name}}, lists_devices},
        {"scan_devices", {{"interface", options.interface_name}}, lists_devices},
        {"set_name_and_ip_configuration", set_both,
         [](const Answer& answer) { return resolves_with(answer, "Set successful"); }},
        {"set_name_and_ip_configuration", silent,
         [](const Answer& answer) { return resolves_with(answer, "No response received"); }},
        {"set_ip", set_both, is_true},
        {"set_name_of_station", set_both, is_true},
        {"scan_devices",
         {{"interface", "qlr-missing0"}},
         [](const Answer& answer) {
             return !answer.resolved && answer.value.is_string() &&
                    answer.value.get<std::string>().rfind("Scan failed: ", 0) == 0;
         }},
        {"scan_devices",
         {{"iface", options.interface_name}},
         [](const Answer& answer) { return !answer.resolved; }},
        {"reboot_device", Json::object(),
         [](const Answer& answer) {
             return !answer.resolved && answer.value == Json("Command reboot_device not found");
         }},
        {"get_interfaces", Json::object(),
         [](const Answer& answer) { return answer.resolved && answer.value.is_array(); }},
    };
}

// Waits until only the threads that live as long as the handler are left.
void wait_for_workers(long threads, std::chrono::seconds limit) {
    auto end = Clock::now() + limit;
    while (sample_process().threads > threads && Clock::now() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

int main(int argc, char** argv) {
    auto options = parse_options(argc, argv);
    if (!options) {
        std::fprintf(stderr,
                     "usage: soak_driver --iface IF --device MAC --silent MAC --seconds S\n");
        return 2;
    }
    qlr::CommandHandler handler;
    const long handler_threads = sample_process().threads;
    const auto start = Clock::now();
    const auto end = start + std::chrono::duration_cast<Clock::duration>(
                                 std::chrono::duration<double>(options->seconds));
    int unexpected_total = 0;
    int extra_total = 0;
    int round = 0;
    for (; Clock::now() < end; ++round) {
        auto calls = plan_round(*options, round);
        auto answers = std::make_shared<RoundAnswers>(calls.size());
        for (std::size_t slot = 0; slot < calls.size(); ++slot) {
            handler.handle(calls[slot].name, calls[slot].arguments,
                           answers->reply_for(answers, slot));
        }
        if (!answers->wait(std::chrono::seconds(30))) {
            std::printf("{\"round\":%d,\"error\":\"a call was not answered within 30 s\"}\n",
                        round);
            return 1;
        }
        int unexpected = 0;
        auto received = answers->answers();
        for (std::size_t slot = 0; slot < calls.size(); ++slot) {
            if (!calls[slot].expected(*received[slot])) {
                ++unexpected;
                std::fprintf(stderr, "round %d: %s answered %s %s\n", round,
                             calls[slot].name.c_str(),
                             received[slot]->resolved ? "resolved" : "rejected",
                             received[slot]->value.dump().c_str());
            }
        }
        wait_for_workers(handler_threads, std::chrono::seconds(10));
        int extra = answers->extra();
        unexpected_total += unexpected;
        extra_total += extra;
        auto sample = sample_process();
        std::printf(
            "{\"round\":%d,\"seconds\":%.2f,\"rss_kib\":%ld,\"fds\":%ld,\"threads\":%ld,"
            "\"calls\":%zu,\"unexpected\":%d,\"extra_answers\":%d}\n",
            round, std::chrono::duration<double>(Clock::now() - start).count(), sample.rss_kib,
            sample.descriptors, sample.threads, calls.size(), unexpected, extra);
        std::fflush(stdout);
    }
    std::printf("{\"rounds\":%d,\"unexpected\":%d,\"extra_answers\":%d}\n", round, unexpected_total,
                extra_total);
    return unexpected_total == 0 && extra_total == 0 ? 0 : 1;
}
