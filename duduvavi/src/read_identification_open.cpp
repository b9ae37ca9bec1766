/*
 * Opens the channel and runs the reads over it, with the deadline set beforehand so that opening
 * counts against `limit`.
 */
#include "read_identification.h"

namespace duduvavi {

Result<Identification> read_identification(const std::string& interface_name,
                                           const std::string& ip, Clock::duration limit) {
    const auto deadline = Clock::now() + limit;
    auto channel = open_read_channel(interface_name, ip);
    if (!channel) {
        return channel.error();
    }
    return read_identification(*channel.value(), new_activity(), deadline);
}

}  // namespace duduvavi
