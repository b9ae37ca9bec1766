#pragma once

// The parts of the Windows interface list that need no live system, for the tests.

#include <winsock2.h>
#include <iphlpapi.h>

#include <optional>
#include <string>
#include <string_view>

#include "host_interfaces.h"

namespace duduvavi {

// UTF-16 as Windows gives it, as UTF-8; an unpaired surrogate becomes U+FFFD.
[[nodiscard]] std::string utf8_from_utf16(std::wstring_view text);

// The adapter as the interface list shows it: an Ethernet or Wi-Fi adapter that is up, named
// by its capture device (\Device\NPF_{GUID}) and described by its friendly name; nothing for
// any other adapter.
[[nodiscard]] std::optional<HostInterface> host_interface_of(const IP_ADAPTER_ADDRESSES& adapter);

}  // namespace duduvavi
