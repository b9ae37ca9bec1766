/*
 * Turns the linked list from getifaddrs into one HostInterface per name. The address family of an
 * entry decides what it adds: a link-layer entry gives the MAC, an IPv4 or IPv6 entry a text and
 * prefix length, and other families nothing beyond name and flags. Everything is copied out before
 * the system's list is freed on return.
 */
#include "host_interfaces.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <memory>

namespace duduvavi {
namespace {

unsigned prefix_length(const std::uint8_t* mask, std::size_t size) {
    unsigned bits = 0;
    for (std::size_t i = 0; i < size; ++i) {
        bits += static_cast<unsigned>(std::popcount(mask[i]));
    }
    return bits;
}

// The entry must have an address, which the caller checks. A missing netmask leaves the prefix
// length at 0.
std::optional<InterfaceAddress> address_of(const ifaddrs& entry) {
    char text[INET6_ADDRSTRLEN] = {};
    const sockaddr* mask = entry.ifa_netmask;
    if (entry.ifa_addr->sa_family == AF_INET) {
        const auto* address = reinterpret_cast<const sockaddr_in*>(entry.ifa_addr);
        inet_ntop(AF_INET, &address->sin_addr, text, sizeof text);
        unsigned prefix = 0;
        if (mask) {
            const auto* bits = reinterpret_cast<const sockaddr_in*>(mask);
            prefix = prefix_length(reinterpret_cast<const std::uint8_t*>(&bits->sin_addr), 4);
        }
        return InterfaceAddress{text, prefix};
    }
    if (entry.ifa_addr->sa_family == AF_INET6) {
        const auto* address = reinterpret_cast<const sockaddr_in6*>(entry.ifa_addr);
        inet_ntop(AF_INET6, &address->sin6_addr, text, sizeof text);
        unsigned prefix = 0;
        if (mask) {
            const auto* bits = reinterpret_cast<const sockaddr_in6*>(mask);
            prefix = prefix_length(bits->sin6_addr.s6_addr, 16);
        }
        return InterfaceAddress{text, prefix};
    }
    return std::nullopt;
}

// The cast holds only for an AF_PACKET entry, so the caller tests the family first.
std::optional<std::array<std::uint8_t, 6>> hardware_address_of(const ifaddrs& entry) {
    const auto* link = reinterpret_cast<const sockaddr_ll*>(entry.ifa_addr);
    // Some links have hardware addresses of other lengths, such as 20 bytes on InfiniBand; these
    // count as having no MAC.
    if (link->sll_halen != 6) {
        return std::nullopt;
    }
    std::array<std::uint8_t, 6> mac;
    std::copy_n(link->sll_addr, mac.size(), mac.begin());
    return mac;
}

}  // namespace

bool HostInterface::is_loopback() const {
    return (flags & IFF_LOOPBACK) != 0;
}

Result<std::vector<HostInterface>> list_host_interfaces() {
    ifaddrs* raw = nullptr;
    if (getifaddrs(&raw) != 0) {
        return Error{std::string("Cannot list interfaces: ") + std::strerror(errno)};
    }
    std::unique_ptr<ifaddrs, decltype(&freeifaddrs)> entries(raw, freeifaddrs);

    // The system gives one entry per address; gather them by name, in order of first sight.
    std::vector<HostInterface> interfaces;
    for (const ifaddrs* entry = raw; entry != nullptr; entry = entry->ifa_next) {
        auto known =
            std::find_if(interfaces.begin(), interfaces.end(),
                         [&](const HostInterface& i) { return i.name == entry->ifa_name; });
        if (known == interfaces.end()) {
            HostInterface found;
            found.name = entry->ifa_name;
            // Flags are taken from the first entry of a name; later entries do not change them.
            found.flags = entry->ifa_flags;
            // Inserting can move the vector's storage and invalidate iterators, so `known` is
            // taken anew from the result.
            known = interfaces.insert(interfaces.end(), std::move(found));
        }
        // This test comes after the interface is recorded, so one without an address is still
        // listed.
        if (entry->ifa_addr == nullptr) {
            continue;
        }
        if (entry->ifa_addr->sa_family == AF_PACKET) {
            known->mac = hardware_address_of(*entry);
        } else if (auto address = address_of(*entry)) {
            known->addresses.push_back(std::move(*address));
        }
    }
    return interfaces;
}

}  // namespace duduvavi
