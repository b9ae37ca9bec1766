/*
 * Builds the JSON for the web content from the engine's records. Device texts go through
 * clean_text(), while interface names and descriptions are copied as they are and rely on
 * to_compact_text() to replace bytes that are not UTF-8. Json keeps insertion order, so the order
 * of the assignments is the order of the members in the output. In the device details an absent
 * text becomes an empty string, an absent number null and an absent list an empty array.
 */
#include "records.h"

#include <cstdio>

#include "interface_flags.h"
#include "protocol.h"
#include "unicode_text.h"

namespace qlr {

void to_json(Json& json, const NetworkInterface& record) {
    json = Json::object();
    json["name"] = record.name;
    json["description"] = record.description ? Json(*record.description) : Json(nullptr);
    json["mac"] = record.mac ? Json(*record.mac) : Json(nullptr);
    json["ips"] = record.ips;
}

void to_json(Json& json, const SerializableDevice& record) {
    json = Json::object();
    json["mac"] = record.mac;
    json["nameofstation"] = record.nameofstation;
    json["ip"] = record.ip;
    json["netmask"] = record.netmask;
    json["gateway"] = record.gateway;
    json["family"] = record.family;
}

namespace {

// Null keeps a missing number apart from a reported 0.
Json optional_number(const std::optional<std::uint16_t>& value) {
    return value ? Json(*value) : Json(nullptr);
}

std::string ip_origin(const std::optional<duduvavi::IpSetting>& ip) {
    using namespace duduvavi::protocol::ip_block_info;
    if (!ip) {
        return "none";
    }
    // The DHCP bit is tested first and wins when both bits are set: 0x0003 gives "dhcp", 0x0001
    // "manual", and 0x0080, a conflict alone, "none".
    if ((ip->block_info & kSetByDhcp) != 0) {
        return "dhcp";
    }
    return (ip->block_info & kSet) != 0 ? "manual" : "none";
}

Json role_names(std::optional<std::uint8_t> roles) {
    using namespace duduvavi::protocol::device_role;
    static constexpr std::pair<std::uint8_t, const char*> kNames[] = {
        {kIoDevice, "io-device"},
        {kIoController, "io-controller"},
        {kIoMultidevice, "io-multidevice"},
        {kPnSupervisor, "pn-supervisor"},
    };
    // Starts as an array so that absent roles give [] rather than null. Bits outside the table are
    // ignored: 0xF2 yields only "io-controller". The names follow the table's order.
    Json names = Json::array();
    for (const auto& [bit, name] : kNames) {
        if (roles && (*roles & bit) != 0) {
            names.push_back(name);
        }
    }
    return names;
}

}  // namespace

Json to_identification_json(const duduvavi::Identification& identification) {
    Json json = Json::object();
    json["vendor_id"] = identification.vendor_id;
    json["order_id"] = clean_text(identification.order_id);
    json["serial_number"] = clean_text(identification.serial_number);
    json["hardware_revision"] = identification.hardware_revision;
    json["software_revision"] = identification.software_revision;
    json["revision_counter"] = identification.revision_counter;
    json["profile_id"] = identification.profile_id;
    json["profile_specific_type"] = identification.profile_specific_type;
    json["im_version"] = identification.im_version;
    json["im_supported"] = identification.im_supported;
    json["tag_function"] = clean_text(identification.tag_function);
    json["tag_location"] = clean_text(identification.tag_location);
    json["installation_date"] = clean_text(identification.installation_date);
    json["descriptor"] = clean_text(identification.descriptor);
    return json;
}

Json to_device_details_json(duduvavi::DeviceDetails&& details) {
    auto text = [](const std::optional<std::string>& value) {
        return value ? clean_text(*value) : std::string();
    };
    const auto& ip = details.ip;
    Json json = Json::object();
    json["mac"] = clean_text(details.mac);
    json["nameofstation"] = text(details.name_of_station);
    json["family"] = text(details.family);
    json["ip"] = ip ? clean_text(ip->ip) : std::string();
    json["netmask"] = ip ? clean_text(ip->netmask) : std::string();
    json["gateway"] = ip ? clean_text(ip->gateway) : std::string();
    json["ip_origin"] = ip_origin(ip);
    // The test of ip comes first, so a device without an IP block reports false and the empty
    // optional is not read.
    json["ip_conflict"] =
        ip && (ip->block_info & duduvavi::protocol::ip_block_info::kConflict) != 0;
    json["vendor_id"] = optional_number(details.vendor_id);
    json["device_id"] = optional_number(details.device_id);
    json["roles"] = role_names(details.roles);
    json["instance"] = optional_number(details.instance);
    json["options"] = Json::array();
    // The vector from value_or() is a temporary that the range-for keeps alive for the whole loop.
    // Each pair becomes a two-element array such as [5,3].
    for (const auto& pair : details.options.value_or(std::vector<duduvavi::OptionPair>{})) {
        json["options"].push_back(Json::array({pair.option, pair.suboption}));
    }
    return json;
}

std::string clean_text(std::string_view text) {
    // A text of NULs alone has no first other character, so the whole view is removed and the
    // result is empty. Only NULs at the very start go: "\0\0plc" becomes "plc", while NULs further
    // in stay.
    auto first = text.find_first_not_of('\0');
    text.remove_prefix(first == std::string_view::npos ? text.size() : first);
    return std::string(duduvavi::trim_white_space(text));
}

namespace {

std::string mac_text(const std::array<std::uint8_t, 6>& mac) {
    std::string text;
    for (auto byte : mac) {
        // Room for two hex digits and the terminating NUL. The zero padding keeps each byte two
        // digits wide, so 0x0a is written "0a".
        char pair[4];
        std::snprintf(pair, sizeof pair, "%02x", byte);
        if (!text.empty()) {
            text += ':';
        }
        text += pair;
    }
    return text;
}

}  // namespace

NetworkInterface to_network_interface(const duduvavi::HostInterface& entry) {
    // The MAC starts out absent and is filled only when the entry has one, so that the listing
    // shows null instead of an empty text.
    NetworkInterface record{entry.name, entry.description, std::nullopt, {}};
    if (entry.mac) {
        record.mac = mac_text(*entry.mac);
    }
    for (const auto& address : entry.addresses) {
        record.ips.push_back(address.address + '/' + std::to_string(address.prefix_length));
    }
    return record;
}

SerializableDevice to_serializable_device(duduvavi::Device&& device) {
    // The fields are filled by position and are all strings, so a swapped pair would still
    // compile; the order must match the struct's declaration.
    return {clean_text(device.mac),     clean_text(device.name_of_station),
            clean_text(device.ip),      clean_text(device.netmask),
            clean_text(device.gateway), clean_text(device.family)};
}

std::vector<NetworkInterface> to_network_interfaces(
    const std::vector<duduvavi::HostInterface>& entries) {
    std::vector<NetworkInterface> records;
    for (const auto& entry : entries) {
        // The flag word itself rather than HostInterface::is_loopback(), which lives in the
        // engine's I/O part; this file needs only the records.
        if ((entry.flags & IFF_LOOPBACK) == 0) {
            records.push_back(to_network_interface(entry));
        }
    }
    return records;
}

std::string to_compact_text(const Json& value) {
    // An indent of -1 selects the compact form, and false leaves characters beyond ASCII
    // unescaped.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace qlr
