#pragma once

// The Read Implicit exchanges of the real-device capture, as UDP payloads.

#include <string>
#include <vector>

#include "bytes.h"
#include "pcap_file.h"
#include "pnio_read.h"
#include "rpc_header.h"

// The UDP payload of a captured Ethernet + IPv4 + UDP frame.
inline Bytes udp_payload(const Bytes& frame) {
    const std::size_t ip_header = (frame.at(14) & 0x0F) * 4u;
    return {frame.begin() + static_cast<std::ptrdiff_t>(14 + ip_header + 8), frame.end()};
}

// Frame numbers as a capture viewer shows them, from 1.
inline const Bytes& rpc_datagram(std::size_t number) {
    static const auto datagrams = [] {
        std::vector<Bytes> out;
        for (const auto& frame : read_pcap_frames(QLR_FIXTURES "/real-device-rpc.pcap")) {
            out.push_back(udp_payload(frame));
        }
        return out;
    }();
    return datagrams.at(number - 1);
}

// The topology capture's Read Implicit frames (4 to 11; 1 to 3 are LLDP), numbered the same way.
inline const Bytes& topology_datagram(std::size_t number) {
    static const auto datagrams = [] {
        std::vector<Bytes> out;
        for (const auto& frame : read_pcap_frames(QLR_FIXTURES "/real-device-topology.pcap")) {
            out.push_back(frame.at(12) == 0x08 ? udp_payload(frame) : Bytes{});
        }
        return out;
    }();
    return datagrams.at(number - 1);
}

inline duduvavi::rpc::RpcHeader rpc_header_of(const Bytes& datagram) {
    duduvavi::ByteReader reader(datagram);
    return duduvavi::rpc::read_rpc_header(reader).value();
}

// The call a captured request makes (its activity, sequence number and record index).
inline duduvavi::rpc::ReadCall call_of(const Bytes& request) {
    auto header = rpc_header_of(request);
    const std::size_t index_at = duduvavi::rpc::kHeaderSize + duduvavi::rpc::kNdrHeaderSize + 34;
    auto index = static_cast<std::uint16_t>(request.at(index_at) << 8 | request.at(index_at + 1));
    return {header.activity, header.sequence, index};
}
