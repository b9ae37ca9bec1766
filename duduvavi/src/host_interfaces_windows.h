#pragma once

// The parts of the Windows interface list that need no live system, for the tests.

#include <winsock2.h>
#include <iphlpapi.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "host_interfaces.h"

namespace duduvavi {

// UTF-16 as Windows gives it, as UTF-8; an unpaired surrogate becomes U+FFFD.
[[nodiscard]] std::string utf8_from_utf16(std::wstring_view text);

// The adapter as the interface list shows it: an Ethernet or Wi-Fi adapter that is up, named
// by its capture device (\Device\NPF_{GUID}) and described by its friendly name; nothing for
// any other adapter.
[[nodiscard]] std::optional<HostInterface> host_interface_of(const IP_ADAPTER_ADDRESSES& adapter);

// What a UDP socket needs to leave through an adapter: the adapter's first IPv4 address (none
// when it has no IPv4 address) and its IPv4 interface index.
struct Ipv4Link {
    std::optional<in_addr> address;
    IF_INDEX index = 0;
};

// The IPv4 link of the adapter in `adapters` whose capture device is `device_name`; nothing when
// no adapter has that name.
[[nodiscard]] std::optional<Ipv4Link> ipv4_link_of(const IP_ADAPTER_ADDRESSES* adapters,
                                                   std::string_view device_name);

// The system's adapters, as GetAdaptersAddresses fills them: the records and their addresses
// lie in `storage`, the first record at its start (null when there are none).
struct AdapterList {
    std::vector<std::uint64_t> storage;  // 8-byte aligned, as the records need
    const IP_ADAPTER_ADDRESSES* first() const;
};
[[nodiscard]] Result<AdapterList> list_adapters();

}  // namespace duduvavi
