#pragma once

// Frames a hostile link sends to a station that is scanning: cut, oversized and malformed DCP
// frames, texts that are not UTF-8, requests, Set answers and other EtherTypes. None of them is a
// well-formed Identify answer; the ones a scan still lists by design (an answer without blocks, a
// Set answer) come from the flood's own MAC range.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace qlr::soak {

using Bytes = std::vector<std::uint8_t>;
using Mac = std::array<std::uint8_t, 6>;

// What the flood answers: the scanning station and the Xid of its Identify request.
struct Requester {
    Mac mac;
    std::uint32_t xid;
};

enum class HostileKind {
    runt,
    cut_header,
    block_overrun,
    length_long,
    oversized,
    bad_utf8_name,
    bad_utf8_family,
    short_ip,
    ffff_block,
    zero_length,
    identify_request,
    set_request,
    set_answer,
    vlan_tagged,
    arp,
    ipv4,
    ipv6,
    lldp,
};

// Every kind, in the order the flood sends them.
std::span<const HostileKind> hostile_kinds();

std::string_view kind_name(HostileKind kind);

// The `number`th frame of this kind from `source`. `max_frame` bounds the oversized frame (the
// link's MTU plus the Ethernet header).
Bytes hostile_frame(HostileKind kind, const Requester& requester, const Mac& source,
                    std::uint32_t number, std::size_t max_frame);

}  // namespace qlr::soak
