// The Winsock implementation of the datagram channel.

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>
#include <vector>

#include "host_interfaces_windows.h"
#include "udp_channel.h"

namespace duduvavi {
namespace {

// Above the 65507 payload bytes an IPv4 UDP datagram can carry, so recv never has to cut one
// short.
constexpr std::size_t kMaxDatagram = 65536;

// What a connected UDP socket reports about a datagram sent before: an ICMP error came back
// (Windows reports a port unreachable as a reset).
bool is_earlier_datagrams_error(int error) {
    return error == WSAECONNRESET || error == WSAECONNREFUSED || error == WSAEHOSTUNREACH ||
           error == WSAENETUNREACH || error == WSAENETRESET;
}

// Reads the calling thread's last Winsock error, so it must come directly after the failed call,
// before another Winsock call replaces the code.
Error socket_error(const std::string& what) {
    return Error{what + ": error " + std::to_string(WSAGetLastError())};
}

// Winsock is started for each channel and stopped when it closes; Windows counts the starts.
class Winsock {
  public:
    Winsock() {
        WSADATA data{};
        started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~Winsock() {
        // Cleanup balances a successful start and nothing else: an unmatched one would take away
        // the start that another open channel relies on.
        if (started_) {
            WSACleanup();
        }
    }
    // A copy would clean up a second time for a single start.
    Winsock(const Winsock&) = delete;
    Winsock& operator=(const Winsock&) = delete;

    [[nodiscard]] bool started() const { return started_; }

  private:
    bool started_ = false;
};

class UdpChannel final : public DatagramChannel {
  public:
    // The receive buffer is allocated once here and reused by each receive.
    explicit UdpChannel(std::unique_ptr<Winsock> winsock)
        : winsock_(std::move(winsock)), buffer_(kMaxDatagram) {}
    // The destructor body runs before the members are destroyed, so the socket is closed while
    // Winsock is still started.
    ~UdpChannel() override {
        if (socket_ != INVALID_SOCKET) {
            ::closesocket(socket_);
        }
    }
    UdpChannel(const UdpChannel&) = delete;
    UdpChannel& operator=(const UdpChannel&) = delete;

    // Kept apart from the constructor so that a failure can be returned as a Status. After a
    // failure socket_ stays INVALID_SOCKET and the destructor has nothing to close.
    Status open() {
        socket_ = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        if (socket_ == INVALID_SOCKET) {
            return socket_error("Cannot open a UDP socket");
        }
        return Done{};
    }

    SOCKET socket() const { return socket_; }

    Status send(std::span<const std::uint8_t> datagram) override {
        // A send may first report an error about an earlier datagram: that one is gone, this one
        // is sent again once.
        for (int attempt = 0; attempt < 2; ++attempt) {
            // The socket is connected, so no address is passed. An empty datagram gives 0, which
            // is still a success because only SOCKET_ERROR counts as failure.
            if (::send(socket_, reinterpret_cast<const char*>(datagram.data()),
                       static_cast<int>(datagram.size()), 0) != SOCKET_ERROR) {
                return Done{};
            }
            // Any other error concerns this datagram, and sending again would not clear it. The
            // loop ends with the error code still in place for the message below.
            if (!is_earlier_datagrams_error(WSAGetLastError())) {
                break;
            }
        }
        return socket_error("Send failed");
    }

    // The span points into buffer_, so it holds only until the next receive or the end of the
    // channel. An empty optional means the deadline passed; an empty datagram comes back as a
    // present span of size 0.
    Result<std::optional<std::span<const std::uint8_t>>> receive(
        Clock::time_point deadline) override {
        while (true) {
            // Rounded up, so that 0.4 ms left becomes a wait of 1 ms instead of 0, which would
            // give up before the deadline.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                return std::optional<std::span<const std::uint8_t>>{};
            }
            WSAPOLLFD wait{socket_, POLLRDNORM, 0};
            int ready = ::WSAPoll(&wait, 1, static_cast<INT>(left.count()));
            if (ready == SOCKET_ERROR) {
                return socket_error("Receive failed");
            }
            // A timeout is not taken as the end: the top of the loop compares the clock with the
            // deadline and decides.
            if (ready == 0) {
                continue;
            }
            // A pending socket error also wakes the poll, and this call is what fetches and clears
            // it.
            int size = ::recv(socket_, reinterpret_cast<char*>(buffer_.data()),
                              static_cast<int>(buffer_.size()), 0);
            if (size != SOCKET_ERROR) {
                return std::optional(std::span<const std::uint8_t>(buffer_.data(),
                                                                   static_cast<std::size_t>(size)));
            }
            // An error about an earlier datagram is no answer: the call goes on until it is
            // answered or gives up.
            if (!is_earlier_datagrams_error(WSAGetLastError())) {
                return socket_error("Receive failed");
            }
        }
    }

  private:
    std::unique_ptr<Winsock> winsock_;  // outlives the socket
    SOCKET socket_ = INVALID_SOCKET;
    std::vector<std::uint8_t> buffer_;
};

}  // namespace

// The adapter is looked up before Winsock is started. From then on the channel owns both Winsock
// and the socket, so each early return below releases them.
Result<std::unique_ptr<DatagramChannel>> open_udp_channel(const std::string& interface_name,
                                                          const std::array<std::uint8_t, 4>& ip,
                                                          std::uint16_t port) {
    auto adapters = list_adapters();
    if (!adapters) {
        return adapters.error();
    }
    auto link = ipv4_link_of(adapters.value().first(), interface_name);
    if (!link) {
        return Error{"No interface named " + interface_name};
    }
    if (!link->address) {
        return Error{"Interface " + interface_name + " has no IPv4 address"};
    }

    auto winsock = std::make_unique<Winsock>();
    if (!winsock->started()) {
        return socket_error("Cannot start Windows Sockets");
    }
    auto channel = std::make_unique<UdpChannel>(std::move(winsock));
    if (auto opened = channel->open(); !opened) {
        return opened.error();
    }
    SOCKET socket = channel->socket();
    // Bound to the adapter's address, and sent out through the adapter whatever the routes say.
    DWORD index = htonl(link->index);
    if (::setsockopt(socket, IPPROTO_IP, IP_UNICAST_IF, reinterpret_cast<const char*>(&index),
                     sizeof index) != 0) {
        return socket_error("Cannot bind to interface " + interface_name);
    }
    // The port stays 0, so Windows picks a free local one.
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr = *link->address;
    if (::bind(socket, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        return socket_error("Cannot bind to the address of " + interface_name);
    }
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    // The four bytes are already in network order, first octet first, so they are copied without a
    // swap.
    std::memcpy(&peer.sin_addr, ip.data(), ip.size());
    // Connecting a UDP socket sends nothing. It fixes the peer for send, drops datagrams from
    // other senders, and lets ICMP errors reach this socket.
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0) {
        return socket_error("Cannot reach " + std::to_string(ip[0]) + "." + std::to_string(ip[1]) +
                            "." + std::to_string(ip[2]) + "." + std::to_string(ip[3]));
    }
    return std::unique_ptr<DatagramChannel>(std::move(channel));
}

}  // namespace duduvavi
