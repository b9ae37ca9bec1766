#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "dcp.h"

namespace duduvavi {

enum class WatchEventKind { appeared, changed, silent };

// What a watch reports: the device as it is now, and for `changed` as it was before.
struct WatchEvent {
    WatchEventKind kind;
    Device device;
    std::optional<Device> before;

    bool operator==(const WatchEvent&) const = default;
};

// The devices a watch knows, fed with the answers of each scan and with the Hellos between
// scans; it tells what happened. A device appears with its first answer or Hello, and again
// with the first after it went silent; it changes when its name, IP parameters or family differ
// from its last answer; it goes silent after 3 scans in a row without an answer from it (a Hello
// counts as an answer). A Hello carries no family: the next scan fills it in without a
// `changed` for that alone.
//
// Every frame may come from a hostile station, so the devices tracked are capped: when the cap
// is reached, a new device takes the place of a silent one, and is not tracked when none is
// silent.
class WatchState {
  public:
    static constexpr std::size_t kMaxTracked = 10'000;
    static constexpr unsigned kScansToSilence = 3;

    explicit WatchState(std::size_t max_tracked = kMaxTracked) : max_tracked_(max_tracked) {}

    // The answers of one scan, in arrival order; the events in that order, then the devices that
    // went silent, by MAC.
    std::vector<WatchEvent> on_scan(std::vector<Device> answers);

    std::optional<WatchEvent> on_hello(Device announced);

    [[nodiscard]] std::size_t tracked() const { return devices_.size(); }

  private:
    struct Tracked {
        Device last;
        unsigned missed = 0;
        bool silent = false;
        bool family_unknown = false;
        std::uint64_t last_scan = 0;
    };

    std::optional<WatchEvent> take(Device device, bool from_hello);
    bool make_room();

    std::size_t max_tracked_;
    std::uint64_t scan_ = 0;
    std::map<std::string, Tracked> devices_;
};

}  // namespace duduvavi
