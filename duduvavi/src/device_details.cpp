/*
 * Turns a Get answer into DeviceDetails. decode_device_details cuts the payload to DCPDataLength
 * and walks its blocks; take_block skips those is_read does not list, takes off the BlockInfo, and
 * reads the IP values itself or passes the reader to take_device_property. A false from either
 * helper rejects the whole answer, so half-filled details do not reach the caller. Another
 * property needs both a case in is_read and a branch in take_device_property.
 */
#include "device_details.h"

#include "byte_reader.h"
#include "protocol.h"
#include "unicode_text.h"
#include "utils.h"

namespace duduvavi {
namespace {

std::optional<std::string> utf8_text(std::span<const std::uint8_t> bytes) {
    std::string text(bytes.begin(), bytes.end());
    if (!is_valid_utf8(text)) {
        return std::nullopt;
    }
    return text;
}

// Takes one block of the Device properties option; false when its value is malformed.
bool take_device_property(std::uint8_t suboption, ByteReader value, DeviceDetails& details) {
    using namespace protocol::suboption;
    // The reader arrives already past BlockInfo, so rest() is the text alone.
    if (suboption == kNameOfStation) {
        details.name_of_station = utf8_text(value.rest());
        return details.name_of_station.has_value();
    }
    if (suboption == kTypeOfStation) {
        auto text = value.rest();
        while (!text.empty() && text.back() == 0x00) {
            text = text.first(text.size() - 1);
        }
        details.family = utf8_text(text);
        return details.family.has_value();
    }
    if (suboption == kDeviceId) {
        auto vendor = value.read_u16be();
        auto device = value.read_u16be();
        // Both ids or neither: with three bytes the vendor reads but the device does not, and the
        // block is refused.
        if (!vendor || !device) {
            return false;
        }
        details.vendor_id = vendor;
        details.device_id = device;
    } else if (suboption == kDeviceRole) {
        details.roles = value.read_u8();
        return details.roles.has_value();
    } else if (suboption == kDeviceInstance) {
        details.instance = value.read_u16be();
        return details.instance.has_value();
    } else if (suboption == kDeviceOptions) {
        // An even count is what lets the loop below dereference both reads unchecked.
        if (value.remaining() % 2 != 0) {
            return false;
        }
        std::vector<OptionPair> pairs;
        while (value.remaining() > 0) {
            // Braces guarantee left-to-right evaluation, so the first byte is the option: 02 01 02
            // 02 gives the pairs 2/1 and 2/2.
            pairs.push_back({*value.read_u8(), *value.read_u8()});
        }
        details.options = std::move(pairs);
    }
    return true;
}

// A block outside this list is skipped without a look at its value, so even one too short for a
// BlockInfo does not spoil the answer.
bool is_read(std::uint8_t option, std::uint8_t suboption) {
    using namespace protocol;
    if (option == option::kIp) {
        return suboption == suboption::kIpParameter;
    }
    if (option != option::kDeviceProperties) {
        return false;  // Control/Response blocks for refused options, and everything else
    }
    switch (suboption) {
        case suboption::kTypeOfStation:
        case suboption::kNameOfStation:
        case suboption::kDeviceId:
        case suboption::kDeviceRole:
        case suboption::kDeviceOptions:
        case suboption::kDeviceInstance:
            return true;
        default:
            return false;
    }
}

// Takes one block into the details; false when a block this decoder reads is malformed.
bool take_block(std::uint8_t option, std::uint8_t suboption, std::span<const std::uint8_t> value,
                DeviceDetails& details) {
    if (!is_read(option, suboption)) {
        return true;
    }
    ByteReader reader(value);
    auto block_info = reader.read_u16be();
    if (!block_info) {
        return false;
    }
    if (option == protocol::option::kDeviceProperties) {
        return take_device_property(suboption, reader, details);
    }
    auto ip = reader.read_bytes(4);
    auto netmask = reader.read_bytes(4);
    auto gateway = reader.read_bytes(4);
    // Bytes after the gateway are ignored; a value shorter than 14 bytes, BlockInfo included, is
    // refused.
    if (!ip || !netmask || !gateway) {
        return false;
    }
    details.ip = IpSetting{dotted_decimal_tostring(*ip), dotted_decimal_tostring(*netmask),
                           dotted_decimal_tostring(*gateway), *block_info};
    return true;
}

}  // namespace

std::optional<DeviceDetails> decode_device_details(const ResponseFrame& response) {
    const auto& packet = response.packet;
    // Must come before first() below, whose count may not exceed the span.
    if (packet.dcp_data_length > packet.payload.size()) {
        return std::nullopt;
    }
    DeviceDetails details;
    details.mac = colon_hex_tostring(response.header.source);
    ByteReader reader(std::span<const std::uint8_t>(packet.payload).first(packet.dcp_data_length));
    while (reader.remaining() > 0) {
        auto option = reader.read_u8();
        auto suboption = reader.read_u8();
        auto length = reader.read_u16be();
        // A header cut short always leaves length empty, so option and suboption need no check of
        // their own.
        if (!length) {
            return std::nullopt;
        }
        auto value = reader.read_bytes(*length);
        if (!value || !take_block(*option, *suboption, *value, details)) {
            return std::nullopt;
        }
        // Length does not count the padding: a length of 5 uses 4 + 5 bytes and then one more. The
        // last block may come without it.
        if (*length % 2 != 0 && reader.remaining() > 0) {
            (void)reader.read_u8();  // padding
        }
    }
    return details;
}

}  // namespace duduvavi
