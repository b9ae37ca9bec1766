#pragma once

// The frames exchanged with a real device stack (fixtures/real-device-dcp.pcap).

#include <cstdint>
#include <vector>

#include "bytes.h"
#include "pcap_file.h"

inline const std::vector<Bytes>& recorded_frames() {
    static const auto frames = read_pcap_frames(QLR_FIXTURES "/real-device-dcp.pcap");
    return frames;
}

// Frame numbers as a capture viewer shows them, from 1.
inline const Bytes& recorded_frame(std::size_t number) {
    return recorded_frames().at(number - 1);
}

inline std::uint32_t xid_of(const Bytes& frame) {
    return std::uint32_t{frame[18]} << 24 | std::uint32_t{frame[19]} << 16 |
           std::uint32_t{frame[20]} << 8 | frame[21];
}
