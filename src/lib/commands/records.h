#pragma once

// The records the web content receives and their conversion from the
// engine's records.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "dcp.h"
#include "host_interfaces.h"
#include "im_records.h"
#include "port_data.h"

namespace qlr {

using Json = nlohmann::ordered_json;

// One interface of the listing (get_interfaces).
struct NetworkInterface {
    std::string name;
    std::optional<std::string> description;
    std::optional<std::string> mac;  // 3c:22:fb:0a:0b:ff, absent without a hardware address
    std::vector<std::string> ips;    // 192.168.1.20/24, fe80::1/64

    bool operator==(const NetworkInterface&) const = default;
};

// One discovered device (scan_devices); every text cleaned by clean_text().
struct SerializableDevice {
    std::string mac;
    std::string nameofstation;
    std::string ip;
    std::string netmask;
    std::string gateway;
    std::string family;

    bool operator==(const SerializableDevice&) const = default;
};

// What get_device_details answers: the texts cleaned by clean_text() (empty when the device
// did not give them), how the address was set, and the identity, roles and options the
// device reported (null or empty when it did not).
[[nodiscard]] Json to_device_details_json(duduvavi::DeviceDetails&& details);

// What read_identification answers: the I&M fields, texts cleaned by clean_text().
[[nodiscard]] Json to_identification_json(const duduvavi::Identification& identification);

// What read_topology answers: {"ports": [{subslot, port_id, peers: [{port_id, chassis_id, mac}],
// mau_type, link}]}, the texts cleaned by clean_text(); mau_type and link are null where the
// record did not give them.
[[nodiscard]] Json to_topology_json(const std::vector<duduvavi::PortData>& ports);

// Members in declaration order; an absent optional text is null.
void to_json(Json& json, const NetworkInterface& record);
void to_json(Json& json, const SerializableDevice& record);

// Drops the NULs at the start, then Unicode White_Space at both ends.
[[nodiscard]] std::string clean_text(std::string_view text);

[[nodiscard]] NetworkInterface to_network_interface(const duduvavi::HostInterface& entry);
[[nodiscard]] SerializableDevice to_serializable_device(duduvavi::Device&& device);

// The interface listing: loopback interfaces left out, the enumeration's order kept.
[[nodiscard]] std::vector<NetworkInterface> to_network_interfaces(
    const std::vector<duduvavi::HostInterface>& entries);

// Compact JSON text (no white space between tokens) as the front ends send it. Bytes that are
// not UTF-8 (interface names are arbitrary bytes) become U+FFFD instead of throwing.
[[nodiscard]] std::string to_compact_text(const Json& value);

}  // namespace qlr
