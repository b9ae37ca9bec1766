/*
 * Checks how Windows adapter records become host interface entries, and how their UTF-16 names
 * become UTF-8. The Adapter helper builds an IP_ADAPTER_ADDRESSES record in memory, so the results
 * do not depend on the network cards of the machine. It starts as an Ethernet adapter that is up;
 * a test adds addresses or overwrites fields through record() and then passes it to
 * host_interface_of.
 */
#include "host_interfaces_windows.h"

#include <gtest/gtest.h>
#include <ws2tcpip.h>

#include <string>

namespace duduvavi {
namespace {

TEST(Utf8FromUtf16, ConvertsEveryPlaneAndReplacesUnpairedSurrogates) {
    struct Case {
        std::wstring in;
        std::string out;
    };
    // The pair D834 DD1E combines to U+1D11E and takes four bytes, F0 9D 84 9E. A surrogate
    // without its partner becomes U+FFFD, EF BF BD, and the characters around it survive. The NUL
    // row gives its length explicitly, because a plain literal would end at the NUL.
    const Case cases[] = {
        {L"", ""},
        {L"Ethernet 2", "Ethernet 2"},
        {L"Ethernet \u00fc", "Ethernet \xc3\xbc"},                     // two bytes
        {L"LAN \u20ac \u30cd\u30c3\u30c8", "LAN \xe2\x82\xac \xe3\x83\x8d\xe3\x83\x83\xe3\x83\x88"},
        {L"\xd834\xdd1e", "\xf0\x9d\x84\x9e"},                         // a surrogate pair
        {L"a\xd834z", "a\xef\xbf\xbdz"},                               // lone high surrogate
        {L"\xdd1e", "\xef\xbf\xbd"},                                   // lone low surrogate
        {std::wstring(L"a\0b", 3), std::string("a\0b", 3)},            // NUL kept, not an end
        {L"\u2067x\u2069", "\xe2\x81\xa7x\xe2\x81\xa9"},               // bidi controls unchanged
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8_from_utf16(c.in), c.out);
    }
}

// An adapter record as GetAdaptersAddresses fills it, with its addresses.
class Adapter {
  public:
    // The record points into this object's own strings, so it is valid only while the adapter
    // lives.
    Adapter() {
        record_.AdapterName = name_.data();
        record_.FriendlyName = friendly_.data();
        record_.IfType = IF_TYPE_ETHERNET_CSMACD;
        record_.OperStatus = IfOperStatusUp;
        record_.PhysicalAddressLength = 6;
        const BYTE mac[6] = {0x00, 0x1b, 0x1b, 0x12, 0xab, 0xff};
        std::copy_n(mac, 6, record_.PhysicalAddress);
    }
    // A copied record would still point at the names and addresses of the object it was copied
    // from.
    Adapter(const Adapter&) = delete;
    Adapter& operator=(const Adapter&) = delete;

    // There is room for two IPv4 addresses and one IPv6 address, three list entries in all, and no
    // bounds check; a test that needs more must enlarge the arrays.
    void add_ipv4(const char* text, std::uint8_t prefix) {
        auto& entry = ipv4_[ipv4_count_++];
        entry.sin_family = AF_INET;
        inet_pton(AF_INET, text, &entry.sin_addr);
        link(reinterpret_cast<SOCKADDR*>(&entry), sizeof entry, prefix);
    }
    void add_ipv6(const char* text, std::uint8_t prefix) {
        ipv6_.sin6_family = AF_INET6;
        inet_pton(AF_INET6, text, &ipv6_.sin6_addr);
        link(reinterpret_cast<SOCKADDR*>(&ipv6_), sizeof ipv6_, prefix);
    }

    IP_ADAPTER_ADDRESSES& record() { return record_; }

  private:
    // Appends to the linked list that Windows uses for unicast addresses, so the order of the add
    // calls is the order of the list. The new entry's Next is still null from the initialisation
    // and ends the list.
    void link(SOCKADDR* address, int length, std::uint8_t prefix) {
        auto& entry = unicast_[unicast_count_];
        entry.Address.lpSockaddr = address;
        entry.Address.iSockaddrLength = length;
        entry.OnLinkPrefixLength = prefix;
        if (unicast_count_ > 0) {
            unicast_[unicast_count_ - 1].Next = &entry;
        } else {
            record_.FirstUnicastAddress = &entry;
        }
        ++unicast_count_;
    }

    // The adapter name is narrow text and the friendly name wide, as in the Windows structure;
    // only the latter needs converting.
    std::string name_ = "{4D36E972-E325-11CE-BFC1-08002BE10318}";
    std::wstring friendly_ = L"Ethernet 2";
    sockaddr_in ipv4_[2]{};
    sockaddr_in6 ipv6_{};
    IP_ADAPTER_UNICAST_ADDRESS unicast_[3]{};
    std::size_t ipv4_count_ = 0;
    std::size_t unicast_count_ = 0;
    IP_ADAPTER_ADDRESSES record_{};
};

TEST(HostInterfaceOf, NamesTheCaptureDeviceAndKeepsTheFriendlyName) {
    Adapter adapter;
    // IPv4 and IPv6 are mixed on purpose: the expected list keeps this order and does not group by
    // family.
    adapter.add_ipv4("192.168.0.10", 24);
    adapter.add_ipv6("fe80::21b:1bff:fe12:abff", 64);
    adapter.add_ipv4("10.1.2.3", 8);
    auto found = host_interface_of(adapter.record());
    ASSERT_TRUE(found);
    // The capture name is the adapter name behind the \Device\NPF_ prefix, while the friendly name
    // goes into the description.
    EXPECT_EQ(found->name, "\\Device\\NPF_{4D36E972-E325-11CE-BFC1-08002BE10318}");
    EXPECT_EQ(found->description, "Ethernet 2");
    ASSERT_TRUE(found->mac);
    EXPECT_EQ(*found->mac, (std::array<std::uint8_t, 6>{0x00, 0x1b, 0x1b, 0x12, 0xab, 0xff}));
    EXPECT_EQ(found->addresses, (std::vector<InterfaceAddress>{{"192.168.0.10", 24},
                                                               {"fe80::21b:1bff:fe12:abff", 64},
                                                               {"10.1.2.3", 8}}));
    EXPECT_FALSE(found->is_loopback());
}

TEST(HostInterfaceOf, ListsOnlyEthernetAndWifiAdaptersThatAreUp) {
    struct Case {
        IFTYPE type;
        IF_OPER_STATUS status;
        bool listed;
    };
    // Type and status must both fit: a Wi-Fi adapter that is dormant is left out, and so is a
    // tunnel that is up.
    const Case cases[] = {
        {IF_TYPE_ETHERNET_CSMACD, IfOperStatusUp, true},
        {IF_TYPE_IEEE80211, IfOperStatusUp, true},
        {IF_TYPE_ETHERNET_CSMACD, IfOperStatusDown, false},
        {IF_TYPE_IEEE80211, IfOperStatusDormant, false},
        {IF_TYPE_SOFTWARE_LOOPBACK, IfOperStatusUp, false},
        {IF_TYPE_TUNNEL, IfOperStatusUp, false},
        {IF_TYPE_PPP, IfOperStatusUp, false},
    };
    for (const auto& c : cases) {
        Adapter adapter;
        adapter.record().IfType = c.type;
        adapter.record().OperStatus = c.status;
        EXPECT_EQ(host_interface_of(adapter.record()).has_value(), c.listed)
            << "type " << c.type << ", status " << c.status;
    }
}

TEST(HostInterfaceOf, AnAdapterWithoutSixByteAddressOrNamesStillLists) {
    Adapter adapter;
    // The six address bytes set by the constructor are still in the record, so the missing MAC
    // must follow from the length and not from the bytes.
    adapter.record().PhysicalAddressLength = 0;
    // A null friendly name gives an empty description, and the adapter is still listed.
    adapter.record().FriendlyName = nullptr;
    auto found = host_interface_of(adapter.record());
    ASSERT_TRUE(found);
    EXPECT_FALSE(found->mac);
    EXPECT_EQ(found->description, "");
    EXPECT_TRUE(found->addresses.empty());
}

}  // namespace
}  // namespace duduvavi
