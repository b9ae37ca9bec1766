#pragma once

// Builders for received frames, written out field by field so that tests do not lean on the
// encoders they test.

#include <cstdint>

#include "bytes.h"

inline Bytes mac_bytes(std::uint8_t last) {
    return bytes({0x02, 0x00, 0x00, 0x00, 0xBB, last});
}

inline const Bytes kOwnMacBytes = bytes({0x02, 0x00, 0x00, 0x00, 0xAA, 0x01});

// An Ethernet frame from `source` to us carrying a DCP PDU.
// The Xid of a DCP frame with an Ethernet header.
inline std::uint32_t xid_of(const Bytes& frame) {
    return std::uint32_t{frame[18]} << 24 | std::uint32_t{frame[19]} << 16 |
           std::uint32_t{frame[20]} << 8 | frame[21];
}

inline Bytes dcp_frame(const Bytes& source, std::uint16_t frame_id, std::uint8_t service_id,
                       std::uint8_t service_type, std::uint32_t xid, std::uint16_t data_length,
                       const Bytes& data) {
    return concat({kOwnMacBytes, source, bytes({0x88, 0x92}),
                   bytes({frame_id >> 8, frame_id & 0xFF, service_id, service_type,
                          static_cast<int>(xid >> 24), static_cast<int>((xid >> 16) & 0xFF),
                          static_cast<int>((xid >> 8) & 0xFF), static_cast<int>(xid & 0xFF), 0x00,
                          0x00, data_length >> 8, data_length & 0xFF}),
                   data});
}

inline Bytes identify_response(const Bytes& source, std::uint32_t xid, const Bytes& data) {
    return dcp_frame(source, 0xFEFF, 5, 1, xid, static_cast<std::uint16_t>(data.size()), data);
}

inline Bytes set_response(const Bytes& source, std::uint32_t xid, const Bytes& data) {
    return dcp_frame(source, 0xFEFD, 4, 1, xid, static_cast<std::uint16_t>(data.size()), data);
}

// A Control/Response block answering option/suboption with a BlockError, padded.
inline Bytes control_block(int option, int suboption, int block_error) {
    return bytes({0x05, 0x04, 0x00, 0x03, option, suboption, block_error, 0x00});
}

// The DCP data of an answer: type of station ABC12, name io-12, 192.168.0.10/24 via .1.
inline const Bytes kThreeBlocks = bytes({
    0x02, 0x01, 0x00, 0x08, 0x00, 0x00, 0x41, 0x42, 0x43, 0x31, 0x32, 0x00,  // type of station
    0x02, 0x02, 0x00, 0x07, 0x00, 0x00, 0x69, 0x6F, 0x2D, 0x31, 0x32, 0x00,  // name, padded
    0x01, 0x02, 0x00, 0x0E, 0x00, 0x01, 0xC0, 0xA8, 0x00, 0x0A, 0xFF, 0xFF,  // IP parameter
    0xFF, 0x00, 0xC0, 0xA8, 0x00, 0x01,
});
