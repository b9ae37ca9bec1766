/*
 * Decodes each datagram directly as a port record, then runs all of them through a complete
 * topology read. The direct pass checks the decoded ports against the size of their record; the
 * read is held only to returning ports or an error with a message.
 */
#include "bodies.h"
#include "input_channel.h"
#include "port_data.h"
#include "read_topology.h"
#include "require.h"
#include "rpc_target.h"

namespace duduvavi::fuzz {
namespace {

void check_ports(const std::vector<PortData>& ports, std::size_t record_size) {
    std::size_t names = 0;
    for (const auto& port : ports) {
        require(port.peers.size() <= 255, "a port has at most 255 peers");
        require(port.port_id.size() <= 255, "a port name has at most 255 bytes");
        // Sums the names of all ports and peers, so that names which fit one by one but not
        // together are caught: three names of 100 bytes cannot come from a 250-byte record.
        names += port.port_id.size();
        for (const auto& peer : port.peers) {
            require(peer.port_id.size() <= 255 && peer.chassis_id.size() <= 255,
                    "a peer's names have at most 255 bytes each");
            names += peer.port_id.size() + peer.chassis_id.size();
        }
        // With the next check this forms a chain: a media type needs a link state, which needs a
        // MAU type.
        require(!port.link_state || port.mau_type, "a link state comes after a MAU type");
        require(!port.media_type || port.link_state, "a media type comes after a link state");
    }
    require(names <= record_size, "every name lies in the record");
}

}  // namespace

void read_topology(std::span<const std::uint8_t> input) {
    auto datagrams = split_frames(input);
    for (const auto& datagram : datagrams) {
        if (auto ports = decode_port_data(datagram)) {
            check_ports(ports.value(), datagram.size());
        } else {
            require(!ports.error().message.empty(), "a refused record says why");
        }
    }
    // The datagrams are moved away here, so the direct pass must be done.
    InputDatagrams channel(std::move(datagrams));
    auto read = duduvavi::read_topology(channel, kTopologyActivity,
                                        Clock::now() + std::chrono::hours(1),
                                        Retransmission{std::chrono::hours(1), 4});
    if (read) {
        require(!read.value().empty(), "a read without ports is a failure");
    } else {
        require(!read.error().message.empty(), "a failed read says why");
    }
}

}  // namespace duduvavi::fuzz
