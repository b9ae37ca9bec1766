/*
 * Checks how the data of a DCP Get answer becomes a DeviceDetails, and which malformed answers
 * give nothing instead. Each test builds a complete Ethernet frame, runs it through
 * parse_response_frame and passes the result to decode_device_details, so a rejection can come
 * from either stage. The block constants are joined, reordered, cut or altered, and the outcome is
 * compared with an expected structure built up from bare() or full().
 */
#include "device_details.h"

#include <gtest/gtest.h>

#include <set>

#include "frames.h"

using duduvavi::DeviceDetails;
using duduvavi::IpSetting;
using duduvavi::OptionPair;

namespace {

using namespace std::string_literals;

constexpr std::uint32_t kXid = 0x5E700001;

// The length field is a separate argument so that a test can make it disagree with the bytes that
// really follow.
Bytes get_response(const Bytes& data, std::size_t data_length) {
    return dcp_frame(mac_bytes(1), 0xFEFD, 3, 1, kXid, static_cast<std::uint16_t>(data_length),
                     data);
}

std::optional<DeviceDetails> decode_frame(const Bytes& frame) {
    auto response = duduvavi::parse_response_frame(frame);
    if (!response) {
        return std::nullopt;
    }
    return duduvavi::decode_device_details(*response);
}

std::optional<DeviceDetails> decode(const Bytes& data) {
    return decode_frame(get_response(data, data.size()));
}

// Length 14 is 2 bytes of BlockInfo and three 4-byte addresses: IP, mask and gateway. The
// BlockInfo is kept as well, as the 0x0001 in full().
const Bytes kIp = bytes({0x01, 0x02, 0x00, 0x0E, 0x00, 0x01, 0xC0, 0xA8, 0x00, 0x0A, 0xFF, 0xFF,
                         0xFF, 0x00, 0xC0, 0xA8, 0x00, 0x01});
// Length 9 covers BlockInfo, the six characters "ET 200" and a NUL that belongs to the value; the
// last byte is padding. The decoded family has no NUL at its end.
const Bytes kFamily =
    bytes({0x02, 0x01, 0x00, 0x09, 0x00, 0x00, 0x45, 0x54, 0x20, 0x32, 0x30, 0x30, 0x00, 0x00});
const Bytes kName = bytes({0x02, 0x02, 0x00, 0x07, 0x00, 0x00, 0x70, 0x6C, 0x63, 0x2D, 0x31, 0x00});
// Two big-endian words after the BlockInfo: vendor 0x002A, then device 0x0313.
const Bytes kDeviceId = bytes({0x02, 0x03, 0x00, 0x06, 0x00, 0x00, 0x00, 0x2A, 0x03, 0x13});
const Bytes kRole = bytes({0x02, 0x04, 0x00, 0x04, 0x00, 0x00, 0x03, 0x00});
const Bytes kOptions = bytes({0x02, 0x05, 0x00, 0x06, 0x00, 0x00, 0x01, 0x02, 0x05, 0x03});
const Bytes kInstance = bytes({0x02, 0x07, 0x00, 0x04, 0x00, 0x00, 0x01, 0x02});
const Bytes kAll = concat({kIp, kFamily, kName, kDeviceId, kRole, kOptions, kInstance});

// The result for an answer without any blocks: the address comes from the Ethernet source, not
// from the data.
DeviceDetails bare() {
    DeviceDetails details;
    details.mac = "02:00:00:00:bb:01";
    return details;
}

DeviceDetails full() {
    auto details = bare();
    details.name_of_station = "plc-1";
    details.family = "ET 200";
    details.ip = IpSetting{"192.168.0.10", "255.255.255.0", "192.168.0.1", 0x0001};
    details.vendor_id = 0x002A;
    details.device_id = 0x0313;
    details.roles = 0x03;
    details.instance = 0x0102;
    details.options = std::vector<OptionPair>{{1, 2}, {5, 3}};
    return details;
}

TEST(DecodeDeviceDetails, ReadsEveryBlockOfAGetAnswer) {
    struct Case {
        const char* what;
        Bytes data;
        DeviceDetails expected;
    };
    auto refused_instance = full();
    refused_instance.instance.reset();
    auto fresh = bare();
    fresh.name_of_station = "";
    // All-zero addresses are still reported as an IP setting, not treated as missing.
    fresh.ip = IpSetting{"0.0.0.0", "0.0.0.0", "0.0.0.0", 0x0000};
    auto conflict = bare();
    conflict.ip = IpSetting{"192.168.0.10", "255.255.255.0", "192.168.0.1", 0x0082};
    auto conflict_ip = kIp;
    // Byte 5 is the low half of the BlockInfo. The value 0x0082 is handed on unchanged and the
    // addresses beside it are still read.
    conflict_ip[5] = 0x82;
    auto last_name = bare();
    last_name.name_of_station = "b";
    // Unknown blocks are stepped over by their length and padding alone: 02 06 has length 0 and so
    // not even a BlockInfo, which is accepted there but not in a block that is decoded. A refused
    // option leaves its field unset and does not spoil the rest.
    const Case cases[] = {
        {"every block", kAll, full()},
        {"the blocks in another order",
         concat({kInstance, kOptions, kRole, kDeviceId, kName, kFamily, kIp}), full()},
        {"an option the device refuses",
         concat({kIp, kFamily, kName, kDeviceId, kRole, kOptions,
                 bytes({0x05, 0x04, 0x00, 0x03, 0x02, 0x07, 0x02, 0x00})}),
         refused_instance},
        {"a fresh device",
         concat({bytes({0x01, 0x02, 0x00, 0x0E, 0x00, 0x00}), Bytes(12, 0x00),
                 bytes({0x02, 0x02, 0x00, 0x02, 0x00, 0x00})}),
         fresh},
        {"an address conflict", conflict_ip, conflict},
        {"no blocks at all", {}, bare()},
        {"blocks this tool does not read",
         concat({bytes({0x02, 0x06, 0x00, 0x00, 0x03, 0x3D, 0x00, 0x01, 0x01, 0x00}),
                 bytes({0x80, 0x01, 0x00, 0x01, 0xFF, 0x00})}),
         bare()},
        {"two names: the last one counts",
         bytes({0x02, 0x02, 0x00, 0x03, 0x00, 0x00, 0x61, 0x00, 0x02, 0x02, 0x00, 0x03, 0x00, 0x00,
                0x62, 0x00}),
         last_name},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decode(c.data), c.expected) << c.what;
    }
}

TEST(DecodeDeviceDetails, LinkPaddingBehindTheDataIsNotRead) {
    // The data length stops after the first name, 12 bytes in. Reading on would find an empty
    // name, and as the last name counts, "plc-1" would be lost.
    auto frame =
        get_response(concat({kName, bytes({0x02, 0x02, 0x00, 0x02, 0x00, 0x00})}), kName.size());
    auto details = decode_frame(frame);
    ASSERT_TRUE(details);
    EXPECT_EQ(details->name_of_station, "plc-1");
}

TEST(DecodeDeviceDetails, RejectsEveryTruncationAndMalformedBlock) {
    // Collects the lengths at which the data may validly stop. The family block starts at 18 with
    // length 9, so both 31, without padding, and 32, with it, are allowed.
    std::set<std::size_t> block_ends;
    for (std::size_t start = 0; start < kAll.size();) {
        block_ends.insert(start);
        auto length = static_cast<std::size_t>(kAll[start + 2] << 8 | kAll[start + 3]);
        block_ends.insert(start + 4 + length);  // a last block may come without its padding
        start += 4 + length + length % 2;
    }
    // Starts at 1 because an answer with no data at all is valid.
    for (std::size_t cut = 1; cut < kAll.size(); ++cut) {
        // A frame cut short with DCPDataLength unchanged, and DCPDataLength ending mid-block.
        Bytes data(kAll.begin(), kAll.begin() + static_cast<std::ptrdiff_t>(cut));
        // Fails even on a block boundary, since the header still promises all 80 bytes.
        EXPECT_FALSE(decode_frame(get_response(data, kAll.size()))) << cut;
        if (!block_ends.contains(cut)) {
            EXPECT_FALSE(decode_frame(get_response(kAll, cut))) << cut;
        }
    }
    // Each row breaks one rule: values too short for their type, a length below the 2 bytes of
    // BlockInfo, C3 followed by a byte that cannot continue it, a length of 65535 with 4 bytes
    // present, or a rest too small for a 4-byte block header.
    const std::pair<const char*, Bytes> malformed[] = {
        {"IP value short", bytes({0x01, 0x02, 0x00, 0x06, 0x00, 0x01, 0xC0, 0xA8, 0x00, 0x0A})},
        {"device ID short", bytes({0x02, 0x03, 0x00, 0x04, 0x00, 0x00, 0x00, 0x2A})},
        {"role without a value", bytes({0x02, 0x04, 0x00, 0x02, 0x00, 0x00})},
        {"instance short", bytes({0x02, 0x07, 0x00, 0x03, 0x00, 0x00, 0x01, 0x00})},
        {"options of odd length", bytes({0x02, 0x05, 0x00, 0x03, 0x00, 0x00, 0x01, 0x00})},
        {"no BlockInfo", bytes({0x02, 0x02, 0x00, 0x01, 0x00, 0x00})},
        {"name not UTF-8", bytes({0x02, 0x02, 0x00, 0x04, 0x00, 0x00, 0xC3, 0x28})},
        {"block longer than the data", bytes({0x02, 0x02, 0xFF, 0xFF, 0x00, 0x00, 0x61, 0x00})},
        {"three bytes after a block", concat({kName, bytes({0x02, 0x02, 0x00})})},
    };
    for (const auto& [what, data] : malformed) {
        EXPECT_FALSE(decode(data)) << what;
    }
}

}  // namespace
