#pragma once

#include <optional>

#include "dcp.h"
#include "dcppaket.h"
#include "ethernet_frame.h"

namespace duduvavi {

// The station described by the blocks that DCPDataLength covers (an Identify answer or a
// Hello); nothing when one of them is malformed or did not arrive whole.
[[nodiscard]] std::optional<Device> decode_device(const EthernetHeader& header,
                                                  const DCPPacket& packet);

}  // namespace duduvavi
