/*
 * Lets tests script what the device operations return and watch what the handler does with it.
 * FakeEngine passes each operation through one private function that counts, records and then
 * calls the test's function on the calling thread. ReplyProbe takes the handler's answers, which
 * may come from another thread, and lets the test wait for the first. A test sets the functions,
 * sends a command with a probe's reply, waits on the probe, and waits for the engine to be idle
 * before it destroys either.
 */
#pragma once

// A fake DCP engine for the command layer's tests: each operation runs the test's function
// (which may block, throw or fail), and every call is counted and recorded.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "command_handler.h"
#include "device_operations.h"
#include "records.h"

namespace qlr::testing {

class FakeEngine final : public DeviceOperations {
public:
    using Texts = std::vector<std::string>;  // the operation's name, then its arguments

    // Set before the handler is used; called on the worker threads.
    std::function<duduvavi::Result<std::vector<duduvavi::Device>>(const Texts&)> on_identify =
        [](const Texts&) { return std::vector<duduvavi::Device>{}; };
    // Shared by the three set operations; a function that must tell them apart looks at the first
    // text, the operation's name.
    std::function<duduvavi::Result<std::string>(const Texts&)> on_set =
        [](const Texts&) { return std::string("Code 00: Set successful"); };
    // The default is success with an empty optional, so no details came back, which differs from
    // an Error.
    std::function<duduvavi::Result<std::optional<duduvavi::DeviceDetails>>(const Texts&)>
        on_details = [](const Texts&) { return std::optional<duduvavi::DeviceDetails>{}; };
    // flash_led and reset_to_factory
    std::function<duduvavi::Result<std::string>(const Texts&)> on_control =
        [](const Texts&) { return std::string("Code 00: Set successful"); };

    std::function<duduvavi::Result<duduvavi::Identification>(const Texts&)> on_identification =
        [](const Texts&) { return duduvavi::Identification{}; };
    std::function<duduvavi::Result<std::vector<duduvavi::PortData>>(const Texts&)> on_topology =
        [](const Texts&) { return std::vector<duduvavi::PortData>{}; };

    // The operation's name goes first in the recorded texts and the arguments follow in the order
    // of the parameters, the layout that tests compare with recorded().
    duduvavi::Result<std::vector<duduvavi::Device>> identify_all(const std::string& i) override {
        return run({"identify_all", i}, on_identify);
    }
    duduvavi::Result<std::string> set_ip_configuration(const std::string& i, const std::string& mac,
                                                       const std::string& ip,
                                                       const std::string& netmask,
                                                       const std::string& gateway) override {
        return run({"set_ip_configuration", i, mac, ip, netmask, gateway}, on_set);
    }
    duduvavi::Result<std::string> set_name_of_station(const std::string& i, const std::string& mac,
                                                      const std::string& name) override {
        return run({"set_name_of_station", i, mac, name}, on_set);
    }
    duduvavi::Result<std::string> set_name_and_ip_configuration(
        const std::string& i, const std::string& mac, const std::string& name,
        const std::string& ip, const std::string& netmask, const std::string& gateway) override {
        return run({"set_name_and_ip_configuration", i, mac, name, ip, netmask, gateway}, on_set);
    }
    duduvavi::Result<std::optional<duduvavi::DeviceDetails>> get_device_details(
        const std::string& i, const std::string& mac) override {
        return run({"get_device_details", i, mac}, on_details);
    }
    duduvavi::Result<std::string> flash_led(const std::string& i, const std::string& mac) override {
        return run({"flash_led", i, mac}, on_control);
    }
    duduvavi::Result<std::string> reset_to_factory(const std::string& i,
                                                   const std::string& mac) override {
        return run({"reset_to_factory", i, mac}, on_control);
    }
    duduvavi::Result<duduvavi::Identification> read_identification(
        const std::string& i, const std::string& ip) override {
        return run({"read_identification", i, ip}, on_identification);
    }
    duduvavi::Result<std::vector<duduvavi::PortData>> read_topology(
        const std::string& i, const std::string& ip) override {
        return run({"read_topology", i, ip}, on_topology);
    }

    int calls() const { return calls_.load(); }
    int running() const { return running_.load(); }
    int max_running() const { return max_running_.load(); }
    // Returns a copy made under the lock, so a test can read it while workers add more.
    std::vector<Texts> recorded() const {
        std::lock_guard lock(mutex_);
        return recorded_;
    }

    // Waits until no operation runs any more (they run on detached threads), then a little
    // longer for the workers to answer or drop their results.
    bool wait_idle(std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
        // A steady clock keeps the limit right when the system time is changed.
        auto end = std::chrono::steady_clock::now() + limit;
        while (running_.load() != 0) {
            if (std::chrono::steady_clock::now() > end) {
                return false;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return true;
    }

private:
    // The return type is that of the test's function, so one template serves operations with
    // different results.
    template <typename Function>
    std::invoke_result_t<Function, const Texts&> run(Texts call, const Function& function) {
        // Counted before the test's function runs, so a call that blocks or throws is already
        // visible in calls().
        ++calls_;
        int now = ++running_;
        int seen = max_running_.load();
        // Raises the maximum without a lock. A failed exchange reloads seen, and the loop ends
        // once this thread has stored its count or another has stored one as high: with 2 and 3
        // racing, the thread holding 2 stops when it sees 3.
        while (now > seen && !max_running_.compare_exchange_weak(seen, now)) {
        }
        {
            // The lock covers only the recording. Held during the function, it would make
            // operations run one after another and block recorded() while one is stuck.
            std::lock_guard lock(mutex_);
            recorded_.push_back(call);
        }
        // Lowers the running count on return and on a throw alike; otherwise wait_idle() would run
        // to its limit after a function that throws.
        struct Done {
            std::atomic<int>& running;
            ~Done() { --running; }
        } done{running_};
        return function(call);
    }

    mutable std::mutex mutex_;
    std::vector<Texts> recorded_;
    std::atomic<int> calls_{0};
    std::atomic<int> running_{0};
    std::atomic<int> max_running_{0};
};

// Collects the answers of one call: how often, which kind, what value, on which thread.
class ReplyProbe {
public:
    // Both functions hold this probe's address, so the probe must outlive every copy of the reply.
    Reply reply() {
        return Reply{[this](Json value) { note(true, std::move(value)); },
                     [this](Json value) { note(false, std::move(value)); }};
    }

    // Waits for the first answer; false when none came in time.
    bool wait(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(mutex_);
        // The condition is tested before sleeping, so an answer that came before the wait is not
        // missed, and again after each wake-up.
        return changed_.wait_for(lock, limit, [this] { return answers_ > 0; });
    }
    int answers() const {
        std::lock_guard lock(mutex_);
        return answers_;
    }
    // Also false before the first answer, so it tells a rejection only after wait() returned true.
    bool resolved() const {
        std::lock_guard lock(mutex_);
        return resolved_;
    }
    Json value() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    // The value as compact JSON text, for tests that compare the exact output including member
    // order.
    std::string text() const { return to_compact_text(value()); }
    std::thread::id thread() const {
        std::lock_guard lock(mutex_);
        return thread_;
    }
    std::chrono::steady_clock::time_point at() const {
        std::lock_guard lock(mutex_);
        return at_;
    }

private:
    void note(bool resolved, Json value) {
        // Notifies under the lock: once a waiter sees the answer, this thread no longer
        // touches the probe, which the test may then destroy.
        std::lock_guard lock(mutex_);
        // Only the first answer is stored. Later ones just raise the count, which lets a test
        // detect a call that was answered twice.
        if (++answers_ == 1) {
            resolved_ = resolved;
            value_ = std::move(value);
            thread_ = std::this_thread::get_id();
            at_ = std::chrono::steady_clock::now();
        }
        changed_.notify_all();
    }

    // Guards all the fields below, which the answering thread writes and the test reads; mutable
    // so that the const readers can lock it.
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    int answers_ = 0;
    bool resolved_ = false;
    Json value_;
    std::thread::id thread_;
    std::chrono::steady_clock::time_point at_;
};

}  // namespace qlr::testing
