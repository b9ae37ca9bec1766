#pragma once

// Reads what a device learned about its ports' neighbours with Read Implicit calls over a
// datagram channel to it.

#include <string>
#include <vector>

#include "port_data.h"
#include "read_implicit.h"

namespace duduvavi {

// Reads PDRealData at the device access point (call 0 of the activity). A device that refuses
// it is asked port by port (PDPortDataReal at subslot 0x8001, 0x8002, ... as calls 1, 2, ...)
// until a port refuses. Ends with an Error naming why when the device refuses both, holds no
// port data ("The device holds no port data") or stays silent ("No response received"), and at
// `deadline` at the latest.
[[nodiscard]] Result<std::vector<PortData>> read_topology(DatagramChannel& channel,
                                                          const rpc::Uuid& activity,
                                                          Clock::time_point deadline,
                                                          Retransmission retransmission = {});

// Opens a UDP channel on the interface to the device's Read Implicit port and reads its ports'
// neighbours within `limit`, in a fresh activity.
[[nodiscard]] Result<std::vector<PortData>> read_topology(const std::string& interface_name,
                                                          const std::string& ip,
                                                          Clock::duration limit);

}  // namespace duduvavi
