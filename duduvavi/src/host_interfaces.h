#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "result.h"

namespace duduvavi {

struct InterfaceAddress {
    std::string address;  // 192.168.1.20, fe80::1
    unsigned prefix_length = 0;

    bool operator==(const InterfaceAddress&) const = default;
};

// One network interface of this host, as the system lists it.
struct HostInterface {
    std::string name;
    std::string description;  // empty on Linux; the adapter's friendly name on Windows
    std::optional<std::array<std::uint8_t, 6>> mac;
    std::vector<InterfaceAddress> addresses;  // in the system's order
    unsigned flags = 0;                       // IFF_* bits

    [[nodiscard]] bool is_loopback() const;
};

// Every interface of this host, in the order the system gives them.
Result<std::vector<HostInterface>> list_host_interfaces();

}  // namespace duduvavi
