/*
 * Turns the blocks of a received packet into a Device. decode_device walks them, DCPBlock::parse
 * reads each one and take_block stores the values it knows, passing over other blocks. One
 * rejected block discards the whole station, and a repeated block overwrites the earlier value.
 */
#include "device_blocks.h"

#include <string>

#include "dcpblock.h"
#include "protocol.h"
#include "unicode_text.h"
#include "utils.h"

namespace duduvavi {
namespace {

// BlockInfo takes 2 bytes, then address, netmask and gateway 4 each, which gives the offsets 2, 6
// and 10 used below.
constexpr std::size_t kIpParameterSize = 14;

std::optional<std::string> utf8_text(std::span<const std::uint8_t> bytes) {
    std::string text(bytes.begin(), bytes.end());
    if (!is_valid_utf8(text)) {
        return std::nullopt;
    }
    return text;
}

// Takes one block's value into the device; false when the block is malformed.
bool take_block(const DCPBlock& block, Device& device) {
    using namespace protocol;
    std::span<const std::uint8_t> value = block.data;
    if (block.option == option::kDeviceProperties && block.suboption == suboption::kNameOfStation) {
        auto name = utf8_text(value);
        if (!name) {
            return false;
        }
        device.name_of_station = std::move(*name);
    } else if (block.option == option::kIp && block.suboption == suboption::kIpParameter) {
        if (value.size() < kIpParameterSize) {
            return false;
        }
        device.ip = dotted_decimal_tostring(value.subspan(2, 4));
        device.netmask = dotted_decimal_tostring(value.subspan(6, 4));
        device.gateway = dotted_decimal_tostring(value.subspan(10, 4));
    } else if (block.option == option::kDeviceProperties &&
               block.suboption == suboption::kTypeOfStation) {
        // The value still includes BlockInfo, so when that is zero and no text follows, it is
        // stripped as well and family ends up empty.
        while (!value.empty() && value.back() == 0x00) {
            value = value.first(value.size() - 1);
        }
        auto family = utf8_text(value);
        if (!family) {
            return false;
        }
        device.family = std::move(*family);
    }
    return true;
}

}  // namespace

std::optional<Device> decode_device(const EthernetHeader& header, const DCPPacket& packet) {
    Device device;
    device.mac = colon_hex_tostring(header.source);
    std::span<const std::uint8_t> rest = packet.payload;
    std::size_t remaining = packet.dcp_data_length;
    // rest and remaining advance by the same step. With a DCPDataLength of 28, a 5-byte name value
    // steps 10 and leaves 18; a 14-byte IP value then steps 18 and ends the walk.
    while (remaining > 6) {
        auto block = DCPBlock::parse(rest);
        if (!block || !take_block(*block, device)) {
            return std::nullopt;
        }
        auto step = block_step(block->block_length);
        // Tested before the size of `rest`, so a last block of odd length may arrive without its
        // padding byte.
        if (step >= remaining) {
            break;
        }
        if (step > rest.size()) {
            return std::nullopt;
        }
        rest = rest.subspan(step);
        remaining -= step;
    }
    return device;
}

}  // namespace duduvavi
