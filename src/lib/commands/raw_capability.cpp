/*
 * Switches the effective flag of CAP_NET_RAW on the calling thread through libcap, and lowers it
 * after a raise only if that raise changed it.
 */
#include "raw_capability.h"

#include <sys/capability.h>

namespace qlr {
namespace {

// A failed query counts as not holding the flag.
bool holds(cap_t caps, cap_flag_t set) {
    cap_flag_value_t value = CAP_CLEAR;
    return cap_get_flag(caps, CAP_NET_RAW, set, &value) == 0 && value == CAP_SET;
}

// Sets CAP_NET_RAW's effective flag when it is permitted and differs: whether it changed.
bool set_effective(cap_flag_value_t wanted) {
    cap_t caps = cap_get_proc();
    if (caps == nullptr) {
        return false;
    }
    bool changed = false;
    if (holds(caps, CAP_PERMITTED) && holds(caps, CAP_EFFECTIVE) != (wanted == CAP_SET)) {
        cap_value_t raw = CAP_NET_RAW;
        changed = cap_set_flag(caps, CAP_EFFECTIVE, 1, &raw, wanted) == 0 && cap_set_proc(caps) == 0;
    }
    cap_free(caps);
    return changed;
}

}  // namespace

void lower_raw_capability() {
    set_effective(CAP_CLEAR);
}

// Of two objects nested on one thread, the inner finds the flag set and leaves the lowering to the
// outer.
RaisedRawCapability::RaisedRawCapability() : raised_(set_effective(CAP_SET)) {}

RaisedRawCapability::~RaisedRawCapability() {
    if (raised_) {
        set_effective(CAP_CLEAR);
    }
}

}  // namespace qlr
