/*
 * Loads a whole capture into memory and cuts it into frames, stepping from one record header to
 * the next by the captured length.
 */
#pragma once

// Reads the frames of a classic little-endian pcap file, enough for the captures kept as fixtures.

#include <cstdint>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "bytes.h"

inline std::vector<Bytes> read_pcap_frames(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    Bytes raw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto u32 = [&](std::size_t at) {
        return std::uint32_t{raw.at(at)} | std::uint32_t{raw.at(at + 1)} << 8 |
               std::uint32_t{raw.at(at + 2)} << 16 | std::uint32_t{raw.at(at + 3)} << 24;
    };
    // The size is tested first, so a short file gets this message and not the out_of_range of
    // at().
    if (raw.size() < 24 || u32(0) != 0xA1B2C3D4) {
        throw std::runtime_error("not a little-endian pcap file: " + path);
    }
    std::vector<Bytes> frames;
    for (std::size_t at = 24; at + 16 <= raw.size();) {
        // Bytes 8 to 11 of the 16-byte record header: with 60 there, the first frame is bytes 40
        // to 99 and the next header starts at 100.
        std::size_t length = u32(at + 8);
        at += 16;
        frames.emplace_back(raw.begin() + static_cast<std::ptrdiff_t>(at),
                            raw.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    }
    return frames;
}
