#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "datagram_channel.h"

namespace duduvavi {

// A UDP channel to `ip`:`port` that leaves only through the named interface: bound to the
// interface (no privilege needed while the socket is not yet bound to one) and to the
// interface's first IPv4 address. Fails when the interface has no IPv4 address.
[[nodiscard]] Result<std::unique_ptr<DatagramChannel>> open_udp_channel(
    const std::string& interface_name, const std::array<std::uint8_t, 4>& ip, std::uint16_t port);

}  // namespace duduvavi
