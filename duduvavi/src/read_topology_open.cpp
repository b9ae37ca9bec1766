/*
 * Fixes the deadline before opening the channel, so that opening counts against the limit, then
 * reads over the channel in a new activity.
 */
#include "read_topology.h"

namespace duduvavi {

Result<std::vector<PortData>> read_topology(const std::string& interface_name,
                                            const std::string& ip, Clock::duration limit) {
    const auto deadline = Clock::now() + limit;
    auto channel = open_read_channel(interface_name, ip);
    if (!channel) {
        return channel.error();
    }
    return read_topology(*channel.value(), new_activity(), deadline);
}

}  // namespace duduvavi
