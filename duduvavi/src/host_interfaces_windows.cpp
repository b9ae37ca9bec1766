/*
 * Lists the Ethernet and Wi-Fi adapters that are up, using GetAdaptersAddresses looked up at run
 * time. The call fills one buffer with linked adapter records, and host_interface_of filters each
 * and copies out what is kept, so the result does not depend on the buffer. The names are those of
 * capture devices, while the descriptions are for people.
 */
#include "host_interfaces_windows.h"

#include <ws2tcpip.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <type_traits>
#include <vector>

#include "windows_library.h"

namespace duduvavi {
namespace {

// The name Npcap gives an adapter's capture device.
constexpr std::string_view kCaptureDevicePrefix = "\\Device\\NPF_";

// The family decides which structure the pointer is read as. Other families, and addresses that
// inet_ntop cannot convert, give nothing.
std::optional<std::string> address_text(const SOCKADDR* address) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address->sa_family == AF_INET) {
        const auto* ipv4 = reinterpret_cast<const sockaddr_in*>(address);
        if (inet_ntop(AF_INET, &ipv4->sin_addr, text, sizeof text) != nullptr) {
            return text;
        }
    } else if (address->sa_family == AF_INET6) {
        const auto* ipv6 = reinterpret_cast<const sockaddr_in6*>(address);
        if (inet_ntop(AF_INET6, &ipv6->sin6_addr, text, sizeof text) != nullptr) {
            return text;
        }
    }
    return std::nullopt;
}

}  // namespace

std::string utf8_from_utf16(std::wstring_view text) {
    // WideCharToMultiByte treats an input length of 0 as an error, so empty text is answered here.
    if (text.empty()) {
        return {};
    }
    int wide_length = static_cast<int>(text.size());
    // With no output buffer this call only measures. The size cannot be taken from the input:
    // U+00E9 is one UTF-16 unit but two UTF-8 bytes. As the input length is given explicitly, no
    // terminator is counted.
    int length = WideCharToMultiByte(CP_UTF8, 0, text.data(), wide_length, nullptr, 0, nullptr,
                                     nullptr);
    std::string converted(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), wide_length, converted.data(), length, nullptr,
                        nullptr);
    return converted;
}

std::optional<HostInterface> host_interface_of(const IP_ADAPTER_ADDRESSES& adapter) {
    bool wired_or_wireless =
        adapter.IfType == IF_TYPE_ETHERNET_CSMACD || adapter.IfType == IF_TYPE_IEEE80211;
    // The null test also protects the name built below, since appending a null C string is
    // undefined.
    if (!wired_or_wireless || adapter.OperStatus != IfOperStatusUp ||
        adapter.AdapterName == nullptr) {
        return std::nullopt;
    }
    HostInterface found;
    found.name = std::string(kCaptureDevicePrefix) + adapter.AdapterName;
    found.description = adapter.FriendlyName ? utf8_from_utf16(adapter.FriendlyName) : "";
    // Only adapters that are up get this far, so the bit is set without asking. No other bit is
    // ever set here, so is_loopback is false for these records.
    found.flags = IFF_UP;
    if (adapter.PhysicalAddressLength == 6) {
        std::array<std::uint8_t, 6> mac{};
        std::copy_n(adapter.PhysicalAddress, mac.size(), mac.begin());
        found.mac = mac;
    }
    for (const auto* unicast = adapter.FirstUnicastAddress; unicast != nullptr;
         unicast = unicast->Next) {
        if (unicast->Address.lpSockaddr == nullptr) {
            continue;
        }
        if (auto text = address_text(unicast->Address.lpSockaddr)) {
            found.addresses.push_back({std::move(*text), unicast->OnLinkPrefixLength});
        }
    }
    return found;
}

bool HostInterface::is_loopback() const {
    return (flags & IFF_LOOPBACK) != 0;
}

Result<std::vector<HostInterface>> list_host_interfaces() {
    // IP Helper is not one of the DLLs Windows always takes from its own folder: imported, it
    // would be looked for beside the program first. Loaded here from the system folder only.
    std::unique_ptr<std::remove_pointer_t<HMODULE>, decltype(&FreeLibrary)> helper(
        LoadLibraryExW(L"iphlpapi.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32), FreeLibrary);
    // A missing DLL and a missing function both end as a null pointer and share one error. The
    // pointer is valid only while `helper` keeps the DLL loaded, which is until this function
    // returns.
    auto get_adapters_addresses =
        helper ? function_in<decltype(&GetAdaptersAddresses)>(helper.get(), "GetAdaptersAddresses")
               : nullptr;
    if (get_adapters_addresses == nullptr) {
        return Error{"Cannot list interfaces: IP Helper (iphlpapi.dll) is missing"};
    }

    constexpr ULONG kFlags =
        GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER;
    // The list can grow between the call that sizes it and the call that fills it.
    ULONG size = 16 * 1024;
    std::vector<std::uint64_t> buffer;  // 8-byte aligned, as the records need
    ULONG status = ERROR_BUFFER_OVERFLOW;
    // The status starts as an overflow to let the first pass run. Each overflow makes the call
    // write the needed size into `size`, and the next pass allocates that much. After four
    // overflows the loop gives up and the status is reported as an error below.
    for (int attempt = 0; attempt < 4 && status == ERROR_BUFFER_OVERFLOW; ++attempt) {
        // The extra element covers the division's remainder: 20 bytes give 20 / 8 + 1 = 3
        // elements, or 24 bytes. The buffer is thus never smaller than the size told to the call.
        buffer.assign(size / sizeof(std::uint64_t) + 1, 0);
        status = get_adapters_addresses(AF_UNSPEC, kFlags, nullptr,
                                        reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data()),
                                        &size);
    }
    std::vector<HostInterface> interfaces;
    // No adapters at all is an empty list, not a failure.
    if (status == ERROR_NO_DATA) {
        return interfaces;
    }
    if (status != NO_ERROR) {
        return Error{"Cannot list interfaces: error " + std::to_string(status)};
    }
    for (const auto* adapter = reinterpret_cast<const IP_ADAPTER_ADDRESSES*>(buffer.data());
         adapter != nullptr; adapter = adapter->Next) {
        if (auto found = host_interface_of(*adapter)) {
            interfaces.push_back(std::move(*found));
        }
    }
    return interfaces;
}

}  // namespace duduvavi
