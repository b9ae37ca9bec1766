// The watch's events from sequences of scans and Hellos.

#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "watch_state.h"

namespace {

using duduvavi::Device;
using duduvavi::WatchEvent;
using duduvavi::WatchEventKind;
using duduvavi::WatchState;

Device device(const std::string& mac, const std::string& name, const std::string& ip = "10.0.0.1",
              const std::string& family = "io") {
    return {.mac = mac,
            .name_of_station = name,
            .ip = ip,
            .netmask = "255.0.0.0",
            .gateway = "0.0.0.0",
            .family = family};
}

// One finished round of the watch. An empty list means that nobody answered, which counts towards
// the silence of the known devices.
struct Scan {
    std::vector<Device> answers;
};
// A single device announcing itself between scans. It says nothing about the devices that are not
// in it.
struct Hello {
    Device device;
};
using Step = std::variant<Scan, Hello>;

// The events of every step, in order.
std::vector<WatchEvent> run(WatchState& state, const std::vector<Step>& steps) {
    // The state belongs to the caller, so a second call carries on from where the first one ended.
    // A scan can give several events, a Hello one at most.
    std::vector<WatchEvent> events;
    for (const auto& step : steps) {
        if (const auto* scan = std::get_if<Scan>(&step)) {
            auto more = state.on_scan(scan->answers);
            events.insert(events.end(), more.begin(), more.end());
        } else if (auto event = state.on_hello(std::get<Hello>(step).device)) {
            events.push_back(*event);
        }
    }
    return events;
}

const Device a = device("02:00:00:00:00:0a", "a");
const Device b = device("02:00:00:00:00:0b", "b");

WatchEvent appeared(const Device& d) {
    return {WatchEventKind::appeared, d, std::nullopt};
}
WatchEvent silent(const Device& d) {
    return {WatchEventKind::silent, d, std::nullopt};
}
// The new state comes first and the old one second, as in the event itself.
WatchEvent changed(const Device& now, const Device& before) {
    return {WatchEventKind::changed, now, before};
}

// In these tests a Hello carries an empty family, which the watch has to treat as unknown and not
// as a changed value.
Device without_family(Device d) {
    d.family.clear();
    return d;
}

}  // namespace

TEST(WatchState, EventsFollowTheScansAndHellos) {
    const Device a_renamed = device(a.mac, "a2");
    const Device a_other_family = device(a.mac, "a", "10.0.0.1", "other");
    const Device b_moved = device(b.mac, "b", "10.0.0.9");
    struct Case {
        const char* what;
        std::vector<Step> steps;
        std::vector<WatchEvent> events;
    };
    // A device falls silent on its third missed scan in a row: b answers scan 1, misses 2, 3 and
    // 4, and is reported once, at 4. An answer or a Hello sets the count back, so a device that
    // misses two scans, answers, and then misses three is reported only at the last. A family
    // learned from a scan survives later Hellos, and filling in a missing one is no event, but
    // replacing one known family with another is.
    const std::vector<Case> cases = {
        {"the first scan reports every device as appeared",
         {Scan{{a, b}}},
         {appeared(a), appeared(b)}},
        {"the same answers again report nothing",
         {Scan{{a, b}}, Scan{{b, a}}},
         {appeared(a), appeared(b)}},
        {"a new name, address or family is a change with both states",
         {Scan{{a, b}}, Scan{{a_renamed, b_moved}}, Scan{{a_other_family, b_moved}}},
         {appeared(a), appeared(b), changed(a_renamed, a), changed(b_moved, b),
          changed(a_other_family, a_renamed)}},
        {"silent after the third scan without an answer, not before",
         {Scan{{a, b}}, Scan{{a}}, Scan{{a}}, Scan{{a}}, Scan{{a}}},
         {appeared(a), appeared(b), silent(b)}},
        {"an answer in between starts the count again",
         {Scan{{a}}, Scan{{}}, Scan{{}}, Scan{{a}}, Scan{{}}, Scan{{}}, Scan{{}}},
         {appeared(a), silent(a)}},
        {"a silent device that answers again appears again, as it is now",
         {Scan{{a}}, Scan{{}}, Scan{{}}, Scan{{}}, Scan{{a_renamed}}},
         {appeared(a), silent(a), appeared(a_renamed)}},
        {"a Hello makes a device appear at once, without a family",
         {Hello{without_family(a)}},
         {appeared(without_family(a))}},
        {"the next scan fills the family in without a change",
         {Hello{without_family(a)}, Scan{{a}}, Scan{{a}}},
         {appeared(without_family(a))}},
        {"but reports what else differs, and keeps the family from then on",
         {Hello{without_family(a)}, Scan{{a_renamed}},
          Scan{{device(a.mac, "a2", "10.0.0.1", "x")}}},
         {appeared(without_family(a)), changed(a_renamed, without_family(a)),
          changed(device(a.mac, "a2", "10.0.0.1", "x"), a_renamed)}},
        {"a Hello from a known device keeps its family and reports a new name",
         {Scan{{a}}, Hello{without_family(a)}, Hello{without_family(a_renamed)}},
         {appeared(a), changed(a_renamed, a)}},
        {"a Hello counts as an answer for silence",
         {Scan{{a}}, Scan{{}}, Scan{{}}, Hello{without_family(a)}, Scan{{}}, Scan{{}}},
         {appeared(a)}},
        {"a Hello brings a silent device back",
         {Scan{{a}}, Scan{{}}, Scan{{}}, Scan{{}}, Hello{without_family(a)}},
         {appeared(a), silent(a), appeared(without_family(a))}},
        {"a MAC that answers twice in one scan is one device",
         {Scan{{a, a}}, Scan{{a, a_renamed}}},
         {appeared(a), changed(a_renamed, a)}},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty state, since devices left over from the case before would
        // no longer appear.
        WatchState state;
        EXPECT_EQ(run(state, c.steps), c.events) << c.what;
    }
}

TEST(WatchState, TheCapLetsANewDeviceInOnlyInPlaceOfASilentOne) {
    // With room for two devices, a and b fill the state and c is the one too many.
    WatchState state(2);
    const Device c = device("02:00:00:00:00:0c", "c");
    // Neither the scan nor the Hello lets c in while a and b both count as present, and c's
    // attempts give no event.
    EXPECT_EQ(run(state, {Scan{{a, b, c}}, Hello{c}}), (std::vector{appeared(a), appeared(b)}));
    EXPECT_EQ(state.tracked(), 2u);

    // Three scans without b make it silent, but it keeps its place, so the count stays at two. The
    // fourth scan brings c, which takes over b's place and appears.
    EXPECT_EQ(run(state, {Scan{{a}}, Scan{{a}}, Scan{{a}}, Scan{{a, c}}}),
              (std::vector{silent(b), appeared(c)}));
    EXPECT_EQ(state.tracked(), 2u);
}

TEST(WatchState, AFloodOfMacsStaysWithinTheCap) {
    WatchState state;
    std::vector<Device> flood;
    // The addresses only need to differ from one another here, so a running number is enough and
    // they need not be well formed.
    for (unsigned i = 0; i < WatchState::kMaxTracked + 500; ++i) {
        flood.push_back(device("02:ff:" + std::to_string(i), "x"));
    }
    auto events = state.on_scan(flood);
    // The 500 devices above the limit are neither stored nor reported, so the number of events is
    // bounded as well as the memory.
    EXPECT_EQ(events.size(), WatchState::kMaxTracked);
    EXPECT_EQ(state.tracked(), WatchState::kMaxTracked);
}
