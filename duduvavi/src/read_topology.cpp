/*
 * Asks the device for all its port records with one read and, when the device refuses that, walks
 * the port subslots with one read each. Both ways share the channel, the activity and one
 * deadline, while the sequence number tells the calls apart. Whichever way delivers, the list
 * passes one last check that turns an empty one into an error.
 */
#include "read_topology.h"

namespace duduvavi {
namespace {

// An error that is already there passes through unchanged; only a successful but empty list is
// replaced.
Result<std::vector<PortData>> with_ports(Result<std::vector<PortData>> ports) {
    if (ports && ports.value().empty()) {
        return Error{"The device holds no port data"};
    }
    return ports;
}

// PDPortDataReal of one port after another, up to the first port that refuses it.
Result<std::vector<PortData>> read_port_by_port(DatagramChannel& channel,
                                                const rpc::Uuid& activity,
                                                Clock::time_point deadline,
                                                const Retransmission& retransmission,
                                                const rpc::ReadFailure& whole_refused) {
    std::vector<PortData> ports;
    // Sequence 0 belongs to the read of the whole device, so the loop counts up before its first
    // call and starts at 1.
    rpc::ReadCall call{activity, 0, rpc::record_index::kPdPortDataReal, rpc::kSlot, 0};
    for (auto subslot = rpc::kFirstPortSubslot; subslot <= rpc::kLastPortSubslot; ++subslot) {
        call.sequence += 1;
        call.subslot = subslot;
        auto answer = read_implicit(channel, call, deadline, retransmission);
        if (!answer) {
            return answer.error();
        }
        if (std::holds_alternative<rpc::ReadFailure>(answer.value())) {
            // A refusal ends the list but does not fail it: when 0x8003 refuses, the ports read at
            // 0x8001 and 0x8002 are kept.
            break;
        }
        auto port = decode_port_data(std::get<std::vector<std::uint8_t>>(answer.value()));
        if (!port) {
            return port.error();
        }
        ports.insert(ports.end(), port.value().begin(), port.value().end());
    }
    // The call still names the first port only if that port refused, and then the reason given for
    // the whole read is reported.
    if (ports.empty() && call.subslot == rpc::kFirstPortSubslot) {
        return Error{whole_refused.reason};
    }
    return ports;
}

}  // namespace

Result<std::vector<PortData>> read_topology(DatagramChannel& channel, const rpc::Uuid& activity,
                                            Clock::time_point deadline,
                                            Retransmission retransmission) {
    const rpc::ReadCall call{activity, 0, rpc::record_index::kPdRealData};
    auto answer = read_implicit(channel, call, deadline, retransmission);
    if (!answer) {
        return answer.error();
    }
    if (auto* refused = std::get_if<rpc::ReadFailure>(&answer.value())) {
        return with_ports(read_port_by_port(channel, activity, deadline, retransmission, *refused));
    }
    return with_ports(decode_port_data(std::get<std::vector<std::uint8_t>>(answer.value())));
}

}  // namespace duduvavi
