#pragma once

// The frames exchanged with a real device stack (fixtures/real-device-dcp.pcap).

#include <cstdint>
#include <vector>

#include "bytes.h"
#include "frames.h"
#include "pcap_file.h"

inline const std::vector<Bytes>& recorded_frames() {
    static const auto frames = read_pcap_frames(QLR_FIXTURES "/real-device-dcp.pcap");
    return frames;
}

// Frame numbers as a capture viewer shows them, from 1.
inline const Bytes& recorded_frame(std::size_t number) {
    return recorded_frames().at(number - 1);
}
