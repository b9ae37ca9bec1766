/*
 * Makes a Dcphandler for a named interface: finds it in the host's list, opens a pcap channel on
 * it, draws a random transaction number and passes these to the constructor.
 */
#include <algorithm>
#include <random>

#include "dcp.h"
#include "host_interfaces.h"
#include "pcap_channel.h"
#include "utils.h"

namespace duduvavi {

Result<Dcphandler> Dcphandler::open(std::string interface_name) {
    auto interfaces = list_host_interfaces();
    if (!interfaces) {
        return interfaces.error();
    }
    const auto& found = interfaces.value();
    auto host_interface = std::find_if(found.begin(), found.end(), [&](const HostInterface& i) {
        return i.name == interface_name;
    });
    if (host_interface == found.end()) {
        return Error{"No interface named " + interface_name};
    }
    auto channel = open_pcap_channel(interface_name);
    if (!channel) {
        return channel.error();
    }
    std::random_device random;
    // Covers the whole 32-bit range. request_xid() adds one in unsigned arithmetic, so the largest
    // value wraps to 0.
    auto xid = std::uniform_int_distribution<std::uint32_t>()(random);
    if (!host_interface->mac) {
        return Error{"Interface " + interface_name + " has no MAC address"};
    }
    // Bound by reference, so the moves below take both ends out of `channel` itself.
    auto& [sender, receiver] = channel.value();
    return Dcphandler(colon_hex_tostring(*host_interface->mac), std::move(sender),
                      std::move(receiver), xid);
}

}  // namespace duduvavi
