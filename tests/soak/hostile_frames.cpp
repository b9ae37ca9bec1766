#include "hostile_frames.h"

#include <initializer_list>
#include <iterator>
#include <string>

namespace qlr::soak {
namespace {

constexpr std::uint16_t kDcpEtherType = 0x8892;
constexpr std::uint16_t kIdentifyAnswer = 0xFEFF;
constexpr std::uint16_t kIdentifyRequest = 0xFEFE;
constexpr std::uint16_t kSetFrame = 0xFEFD;
constexpr Mac kDcpMulticast = {0x01, 0x0e, 0xcf, 0x00, 0x00, 0x00};
constexpr Mac kBroadcast = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff};

constexpr HostileKind kKinds[] = {
    HostileKind::runt,
    HostileKind::cut_header,
    HostileKind::block_overrun,
    HostileKind::length_long,
    HostileKind::oversized,
    HostileKind::bad_utf8_name,
    HostileKind::bad_utf8_family,
    HostileKind::short_ip,
    HostileKind::ffff_block,
    HostileKind::zero_length,
    HostileKind::identify_request,
    HostileKind::set_request,
    HostileKind::set_answer,
    HostileKind::vlan_tagged,
    HostileKind::arp,
    HostileKind::ipv4,
    HostileKind::ipv6,
    HostileKind::lldp,
};

// Byte sequences that are not UTF-8: an overlong NUL, a lone continuation byte, 0xFF, an encoded
// surrogate, a sequence cut short, a code point above U+10FFFF.
const std::string kNotUtf8[] = {"\xC0\x80",     "\x80",     "\xFF",
                                "\xED\xA0\x80", "\xE2\x82", "\xF4\x90\x80\x80"};

void put_u16(Bytes& out, std::uint16_t value) {
    out.push_back(static_cast<std::uint8_t>(value >> 8));
    out.push_back(static_cast<std::uint8_t>(value));
}

void put_u32(Bytes& out, std::uint32_t value) {
    put_u16(out, static_cast<std::uint16_t>(value >> 16));
    put_u16(out, static_cast<std::uint16_t>(value));
}

void put_bytes(Bytes& out, std::string_view bytes) {
    out.insert(out.end(), bytes.begin(), bytes.end());
}

Bytes ethernet(const Mac& destination, const Mac& source, std::uint16_t ether_type) {
    Bytes frame(destination.begin(), destination.end());
    frame.insert(frame.end(), source.begin(), source.end());
    put_u16(frame, ether_type);
    return frame;
}

// A response block: option, suboption, length, BlockInfo and the value, padded to an even size.
Bytes block(std::uint8_t option, std::uint8_t suboption, std::string_view value) {
    Bytes out{option, suboption};
    put_u16(out, static_cast<std::uint16_t>(value.size() + 2));
    put_u16(out, 0);
    put_bytes(out, value);
    if (out.size() % 2 != 0) {
        out.push_back(0);
    }
    return out;
}

std::string name_for(std::uint32_t number) {
    return "flood-" + std::to_string(number);
}

// The IP block of an address 10.66.x.y/16 without a gateway.
Bytes ip_block(std::uint32_t number) {
    std::string value = {10,
                         66,
                         static_cast<char>(number >> 8),
                         static_cast<char>(number),
                         '\xff',
                         '\xff',
                         0,
                         0,
                         0,
                         0,
                         0,
                         0};
    return block(1, 2, value);
}

Bytes dcp(const Mac& destination, const Mac& source, std::uint16_t frame_id, std::uint8_t service,
          std::uint8_t type, std::uint32_t xid, const Bytes& blocks, std::size_t data_length) {
    Bytes frame = ethernet(destination, source, kDcpEtherType);
    put_u16(frame, frame_id);
    frame.push_back(service);
    frame.push_back(type);
    put_u32(frame, xid);
    put_u16(frame, 0);
    put_u16(frame, static_cast<std::uint16_t>(data_length));
    frame.insert(frame.end(), blocks.begin(), blocks.end());
    return frame;
}

Bytes identify_answer(const Requester& to, const Mac& source, const Bytes& blocks) {
    return dcp(to.mac, source, kIdentifyAnswer, 5, 1, to.xid, blocks, blocks.size());
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const auto& part : parts) {
        out.insert(out.end(), part.begin(), part.end());
    }
    return out;
}

Bytes with_payload(Bytes frame, std::size_t size, std::uint32_t number) {
    for (std::size_t i = 0; i < size; ++i) {
        frame.push_back(static_cast<std::uint8_t>(number * 31 + i));
    }
    return frame;
}

}  // namespace

std::span<const HostileKind> hostile_kinds() {
    return kKinds;
}

std::string_view kind_name(HostileKind kind) {
    switch (kind) {
        case HostileKind::runt:
            return "runt";
        case HostileKind::cut_header:
            return "cut-header";
        case HostileKind::block_overrun:
            return "block-overrun";
        case HostileKind::length_long:
            return "length-long";
        case HostileKind::oversized:
            return "oversized";
        case HostileKind::bad_utf8_name:
            return "bad-utf8-name";
        case HostileKind::bad_utf8_family:
            return "bad-utf8-family";
        case HostileKind::short_ip:
            return "short-ip";
        case HostileKind::ffff_block:
            return "ffff-block";
        case HostileKind::zero_length:
            return "zero-length";
        case HostileKind::identify_request:
            return "identify-request";
        case HostileKind::set_request:
            return "set-request";
        case HostileKind::set_answer:
            return "set-answer";
        case HostileKind::vlan_tagged:
            return "vlan-tagged";
        case HostileKind::arp:
            return "arp";
        case HostileKind::ipv4:
            return "ipv4";
        case HostileKind::ipv6:
            return "ipv6";
        case HostileKind::lldp:
            return "lldp";
    }
    return "unknown";
}

Bytes hostile_frame(HostileKind kind, const Requester& requester, const Mac& source,
                    std::uint32_t number, std::size_t max_frame) {
    const std::string name = name_for(number);
    const std::string& not_utf8 = kNotUtf8[number % std::size(kNotUtf8)];
    const Bytes good_blocks = join({ip_block(number), block(2, 1, "Flood"), block(2, 2, name)});
    switch (kind) {
        case HostileKind::runt:
        case HostileKind::cut_header: {
            Bytes frame = identify_answer(requester, source, good_blocks);
            frame.resize(kind == HostileKind::runt ? 20 : 14 + 11);
            return frame;
        }
        case HostileKind::block_overrun: {
            Bytes name_block = block(2, 2, name);
            name_block[3] = 0x40;  // its length, past the end of the frame
            return identify_answer(requester, source, join({ip_block(number), name_block}));
        }
        case HostileKind::length_long:
            return dcp(requester.mac, source, kIdentifyAnswer, 5, 1, requester.xid, good_blocks,
                       good_blocks.size() + 64 + number % 1000);
        case HostileKind::oversized: {
            // Fills the whole link MTU with blocks and claims more than that.
            Bytes blocks;
            while (blocks.size() + 26 + 14 + 40 <= max_frame) {
                Bytes extra = block(2, 8, std::string(32, static_cast<char>('a' + number % 26)));
                blocks.insert(blocks.end(), extra.begin(), extra.end());
            }
            return dcp(requester.mac, source, kIdentifyAnswer, 5, 1, requester.xid, blocks, 0xFFFF);
        }
        case HostileKind::bad_utf8_name:
            return identify_answer(requester, source,
                                   join({ip_block(number), block(2, 2, name + not_utf8)}));
        case HostileKind::bad_utf8_family:
            return identify_answer(
                requester, source,
                join({ip_block(number), block(2, 1, "Fl" + not_utf8 + "od"), block(2, 2, name)}));
        case HostileKind::short_ip: {
            Bytes ip = block(1, 2, std::string(3 + number % 9, '\x0a'));
            return identify_answer(requester, source, join({block(2, 2, name), ip}));
        }
        case HostileKind::ffff_block: {
            Bytes bad{0xff, 0xff, 0xff, 0xff, 0x00, 0x00};
            return identify_answer(requester, source, join({bad, block(2, 2, name)}));
        }
        case HostileKind::zero_length:
            return dcp(requester.mac, source, kIdentifyAnswer, 5, 1, requester.xid, good_blocks, 0);
        case HostileKind::identify_request:
            return dcp(kDcpMulticast, source, kIdentifyRequest, 5, 0, requester.xid + number,
                       block(0xff, 0xff, ""), 6);
        case HostileKind::set_request:
            return dcp(requester.mac, source, kSetFrame, 4, 0, requester.xid, block(2, 2, name),
                       block(2, 2, name).size());
        case HostileKind::set_answer: {
            Bytes control = block(5, 4, std::string("\x02\x02\x00", 3));
            return dcp(requester.mac, source, kSetFrame, 4, 1, requester.xid, control,
                       control.size());
        }
        case HostileKind::vlan_tagged: {
            Bytes inner = identify_answer(requester, source,
                                          join({ip_block(number), block(2, 2, name + not_utf8)}));
            Bytes frame = ethernet(requester.mac, source, 0x8100);
            put_u16(frame, static_cast<std::uint16_t>(number % 4094 + 1));
            frame.insert(frame.end(), inner.begin() + 12, inner.end());
            return frame;
        }
        case HostileKind::arp:
            return with_payload(ethernet(kBroadcast, source, 0x0806), 28, number);
        case HostileKind::ipv4:
            return with_payload(ethernet(requester.mac, source, 0x0800), 46 + number % 200, number);
        case HostileKind::ipv6:
            return with_payload(ethernet(requester.mac, source, 0x86DD), 60 + number % 200, number);
        case HostileKind::lldp:
            return with_payload(ethernet({0x01, 0x80, 0xc2, 0x00, 0x00, 0x0e}, source, 0x88CC),
                                46 + number % 100, number);
    }
    return {};
}

}  // namespace qlr::soak
