// The POSIX socket implementation of the datagram channel.

#include "udp_channel.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace duduvavi {
namespace {

// Larger than any UDP payload over IPv4 (65507 bytes), so a datagram is not cut short.
constexpr std::size_t kMaxDatagram = 65536;

// What a connected UDP socket reports about a datagram sent before: the device's address did
// not resolve, or an ICMP error came back.
bool is_earlier_datagrams_error(int error) {
    return error == ECONNREFUSED || error == EHOSTUNREACH || error == ENETUNREACH ||
           error == EHOSTDOWN;
}

// Reads errno, so it has to be called before another library call can overwrite it.
Error system_error(const std::string& what) {
    return Error{what + ": " + std::strerror(errno)};
}

// The interface's first IPv4 address; nothing when it has none.
Result<std::optional<in_addr>> interface_ipv4(const std::string& interface_name) {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return system_error("Cannot list the interfaces");
    }
    std::optional<in_addr> found;
    for (auto* entry = list; entry != nullptr && !found; entry = entry->ifa_next) {
        // The list has one entry per address, so an interface may appear several times, and an
        // entry may have no address at all.
        if (entry->ifa_addr != nullptr && entry->ifa_addr->sa_family == AF_INET &&
            interface_name == entry->ifa_name) {
            // Copies the address out, because the entry is gone once the list is freed.
            found = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr)->sin_addr;
        }
    }
    freeifaddrs(list);
    return found;
}

// Owns the connected socket and closes it at the end; copying is deleted because two owners would
// close the same descriptor twice. A received datagram is a view into the single buffer, valid
// only until the next receive or the end of the channel.
class UdpChannel final : public DatagramChannel {
  public:
    explicit UdpChannel(int fd) : fd_(fd), buffer_(kMaxDatagram) {}
    ~UdpChannel() override { ::close(fd_); }
    UdpChannel(const UdpChannel&) = delete;
    UdpChannel& operator=(const UdpChannel&) = delete;

    Status send(std::span<const std::uint8_t> datagram) override {
        // A send may first report an error about an earlier datagram (no neighbour answered for
        // the address, no such port): that one is gone, this one is sent again once.
        for (int attempt = 0; attempt < 2; ++attempt) {
            // An empty datagram makes send return 0, which is success too.
            if (::send(fd_, datagram.data(), datagram.size(), 0) >= 0) {
                return Done{};
            }
            if (!is_earlier_datagrams_error(errno)) {
                break;
            }
        }
        return system_error("Send failed");
    }

    Result<std::optional<std::span<const std::uint8_t>>> receive(
        Clock::time_point deadline) override {
        while (true) {
            // Rounded up, so that 0.4 ms left still waits 1 ms instead of counting as over.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                // Running out of time is an empty optional, not an Error.
                return std::optional<std::span<const std::uint8_t>>{};
            }
            pollfd wait{fd_, POLLIN, 0};
            int ready = ::poll(&wait, 1, static_cast<int>(left.count()));
            if (ready < 0 && errno != EINTR) {
                return system_error("Receive failed");
            }
            // A timeout or an interrupting signal goes back to the clock, which alone decides
            // whether to give up.
            if (ready <= 0) {
                continue;
            }
            // The socket can be reported ready and still have nothing to read, for instance after
            // a bad checksum; without MSG_DONTWAIT this call could then block past the deadline.
            // It also fetches, and so clears, a pending socket error that woke the poll.
            auto size = ::recv(fd_, buffer_.data(), buffer_.size(), MSG_DONTWAIT);
            if (size >= 0) {
                return std::optional(std::span<const std::uint8_t>(buffer_.data(),
                                                                   static_cast<std::size_t>(size)));
            }
            // An error about an earlier datagram is no answer: the call goes on until it is
            // answered or gives up.
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR &&
                !is_earlier_datagrams_error(errno)) {
                return system_error("Receive failed");
            }
        }
    }

  private:
    int fd_;
    std::vector<std::uint8_t> buffer_;
};

}  // namespace

Result<std::unique_ptr<DatagramChannel>> open_udp_channel(const std::string& interface_name,
                                                          const std::array<std::uint8_t, 4>& ip,
                                                          std::uint16_t port) {
    // Tested first so that a wrong name gets its own message instead of the one about a missing
    // IPv4 address.
    if (::if_nametoindex(interface_name.c_str()) == 0) {
        return Error{"No interface named " + interface_name};
    }
    auto own = interface_ipv4(interface_name);
    if (!own) {
        return own.error();
    }
    if (!own.value()) {
        return Error{"Interface " + interface_name + " has no IPv4 address"};
    }
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return system_error("Cannot open a UDP socket");
    }
    // From here the channel owns the descriptor, so each early return below closes it. The error
    // text is built before that close, while errno still belongs to the failed call.
    auto channel = std::make_unique<UdpChannel>(fd);
    // Keeps the traffic on this interface even when the routing table would prefer another one for
    // the device's address.
    if (::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, interface_name.c_str(),
                     static_cast<socklen_t>(interface_name.size())) != 0) {
        return system_error("Cannot bind to interface " + interface_name);
    }
    // The port stays 0, which lets the system pick a free one.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr = *own.value();
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        return system_error("Cannot bind to the address of " + interface_name);
    }
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    std::memcpy(&peer.sin_addr, ip.data(), ip.size());
    // Connecting a UDP socket sends nothing. It fixes the peer, so that send needs no address,
    // datagrams from any other address or port are not delivered, and ICMP errors are reported on
    // this socket.
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        return system_error("Cannot reach " + std::to_string(ip[0]) + "." + std::to_string(ip[1]) +
                            "." + std::to_string(ip[2]) + "." + std::to_string(ip[3]));
    }
    return std::unique_ptr<DatagramChannel>(std::move(channel));
}

}  // namespace duduvavi
