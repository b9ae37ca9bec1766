/*
 * Supplies what a call needs before it starts: a UDP channel to a checked device address and a
 * random activity UUID.
 */
#include <random>

#include "read_implicit.h"
#include "udp_channel.h"
#include "utils.h"

namespace duduvavi {
namespace {

// A unicast address a device can hold: not 0.x, loopback, multicast, or reserved and broadcast.
std::optional<std::array<std::uint8_t, 4>> device_address(const std::string& ip) {
    auto bytes = dotted_decimal_tobytes(ip);
    if (!bytes || bytes->size() != 4) {
        return std::nullopt;
    }
    auto first = (*bytes)[0];
    if (first == 0 || first == 127 || first >= 224) {
        return std::nullopt;
    }
    return std::array{(*bytes)[0], (*bytes)[1], (*bytes)[2], (*bytes)[3]};
}

}  // namespace

rpc::Uuid new_activity() {
    std::random_device random;
    // Drawn as unsigned because the standard does not allow a byte type as the distribution's
    // result type.
    std::uniform_int_distribution<unsigned> byte(0, 255);
    rpc::Uuid uuid{};
    for (auto& b : uuid) {
        b = static_cast<std::uint8_t>(byte(random));
    }
    // Fixes the version to 4 and the variant bits to binary 10, keeping the other random bits:
    // 0xAB becomes 0x4B here, and 0xFF becomes 0xBF below.
    uuid[6] = static_cast<std::uint8_t>((uuid[6] & 0x0F) | 0x40);
    uuid[8] = static_cast<std::uint8_t>((uuid[8] & 0x3F) | 0x80);
    return uuid;
}

Result<std::unique_ptr<DatagramChannel>> open_read_channel(const std::string& interface_name,
                                                           const std::string& ip) {
    auto address = device_address(ip);
    if (!address) {
        return Error{"Invalid IP address"};
    }
    return open_udp_channel(interface_name, *address, rpc::kUdpPort);
}

}  // namespace duduvavi
