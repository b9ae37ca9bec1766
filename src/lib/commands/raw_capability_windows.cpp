#include "raw_capability.h"

// Windows has no capabilities: whether a program may capture and send frames is decided by
// Npcap's own settings when it was installed (admin-only or not), so there is nothing to lower
// or raise here.

namespace qlr {

void lower_raw_capability() {}

RaisedRawCapability::RaisedRawCapability() = default;

RaisedRawCapability::~RaisedRawCapability() = default;

}  // namespace qlr
