/*
 * Turns scan answers and Hellos into events by comparing each device with the record kept under
 * its MAC. Both inputs go through one step that creates, revives or updates the record; a scan
 * then also counts the records that did not answer it. The scan counter links the two: a record
 * stamped with the current number has answered.
 */
#include "watch_state.h"

#include <algorithm>
#include <utility>

namespace duduvavi {
namespace {

bool same_except_family(const Device& a, const Device& b) {
    return a.name_of_station == b.name_of_station && a.ip == b.ip && a.netmask == b.netmask &&
           a.gateway == b.gateway;
}

}  // namespace

std::vector<WatchEvent> WatchState::on_scan(std::vector<Device> answers) {
    // Raised before the answers are taken, so the first scan is 1 and a record known only from a
    // Hello, still at 0, does not pass as answered.
    ++scan_;
    std::vector<WatchEvent> events;
    for (auto& answer : answers) {
        if (auto event = take(std::move(answer), false)) {
            events.push_back(std::move(*event));
        }
    }
    for (auto& [mac, tracked] : devices_) {
        if (tracked.silent || tracked.last_scan == scan_) {
            continue;
        }
        if (++tracked.missed >= kScansToSilence) {
            tracked.silent = true;
            events.push_back({WatchEventKind::silent, tracked.last, std::nullopt});
        }
    }
    return events;
}

std::optional<WatchEvent> WatchState::on_hello(Device announced) {
    return take(std::move(announced), true);
}

std::optional<WatchEvent> WatchState::take(Device device, bool from_hello) {
    auto found = devices_.find(device.mac);
    if (found == devices_.end()) {
        if (!make_room()) {
            return std::nullopt;
        }
        found = devices_.emplace(device.mac, Tracked{}).first;
        // A new record starts as silent, so a first sighting and a return take the same path to
        // `appeared`.
        found->second.silent = true;
    }
    auto& tracked = found->second;
    tracked.missed = 0;
    if (!from_hello) {
        tracked.last_scan = scan_;
    }
    if (tracked.silent) {
        tracked.silent = false;
        tracked.family_unknown = from_hello;
        tracked.last = device;
        return WatchEvent{WatchEventKind::appeared, std::move(device), std::nullopt};
    }
    if (from_hello) {
        // Keeps the known family, so a Hello cannot report a family change.
        device.family = tracked.last.family;
    }
    bool changed = !same_except_family(tracked.last, device) ||
                   (!tracked.family_unknown && tracked.last.family != device.family);
    if (!from_hello) {
        tracked.family_unknown = false;
    }
    // The record is replaced even when nothing is reported, so a family just learned is kept for
    // the next comparison.
    auto before = std::exchange(tracked.last, device);
    if (!changed) {
        return std::nullopt;
    }
    return WatchEvent{WatchEventKind::changed, std::move(device), std::move(before)};
}

bool WatchState::make_room() {
    if (devices_.size() < max_tracked_) {
        return true;
    }
    // The map is ordered by MAC, so the silent device with the lowest MAC is dropped, not the one
    // silent longest.
    auto silent = std::find_if(devices_.begin(), devices_.end(),
                               [](const auto& entry) { return entry.second.silent; });
    if (silent == devices_.end()) {
        return false;
    }
    devices_.erase(silent);
    return true;
}

}  // namespace duduvavi
