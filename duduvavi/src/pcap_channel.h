#pragma once

#include <memory>
#include <string>
#include <utility>

#include "frame_channel.h"
#include "result.h"

namespace duduvavi {

using FrameChannel = std::pair<std::unique_ptr<FrameSender>, std::unique_ptr<FrameReceiver>>;

// A raw Ethernet channel on one interface that sees only DCP frames. Both ends share one capture
// handle, which closes when both are gone. Fails with "Error happened " and the system's text.
Result<FrameChannel> open_pcap_channel(const std::string& interface_name);

}  // namespace duduvavi
