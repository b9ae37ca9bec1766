#pragma once

// Reads a device's identification with Read Implicit calls over a datagram channel to it.

#include <chrono>
#include <string>

#include "im_records.h"
#include "read_implicit.h"

namespace duduvavi {

// Reads I&M0 of the device access point, then I&M1 to I&M3 where I&M0 says they are
// supported, as calls 0, 1, ... of one activity; the first answer to each call counts. Ends
// with an Error naming why when a call fails or goes unanswered ("No response received"),
// and at `deadline` at the latest.
[[nodiscard]] Result<Identification> read_identification(DatagramChannel& channel,
                                                         const rpc::Uuid& activity,
                                                         Clock::time_point deadline,
                                                         Retransmission retransmission = {});

// Opens a UDP channel on the interface to the device's Read Implicit port and reads its
// identification within `limit`, in a fresh activity.
[[nodiscard]] Result<Identification> read_identification(const std::string& interface_name,
                                                         const std::string& ip,
                                                         Clock::duration limit);

}  // namespace duduvavi
