// The UDP channel on the loopback interface, against sockets of the test.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "bytes.h"
#include "udp_channel.h"

using namespace duduvavi;

namespace {

// A UDP socket of the test on 127.0.0.1 at a port of its own.
class Peer {
  public:
    Peer() : fd_(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)) {
        // The port stays 0, so the system picks a free one at bind and tests do not compete for a
        // fixed number. getsockname then reads back which port it was.
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        socklen_t size = sizeof address;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        // Without this limit of five seconds, a datagram that never arrives would hang the test
        // instead of failing it.
        timeval wait{5, 0};
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
    }
    ~Peer() { ::close(fd_); }

    std::uint16_t port() const { return port_; }

    // Waits for a datagram; answers it with `answer`.
    Bytes receive_and_answer(const Bytes& answer) {
        Bytes received(2048);
        sockaddr_in from{};
        socklen_t size = sizeof from;
        auto length = ::recvfrom(fd_, received.data(), received.size(), 0,
                                 reinterpret_cast<sockaddr*>(&from), &size);
        // A timeout or error gives a negative length. It becomes an empty datagram, which fails
        // the caller's comparison.
        received.resize(length < 0 ? 0 : static_cast<std::size_t>(length));
        // This is the channel's own local port. The test needs it to aim a stranger's datagram at
        // the channel.
        last_sender_port_ = ntohs(from.sin_port);
        ::sendto(fd_, answer.data(), answer.size(), 0, reinterpret_cast<sockaddr*>(&from), size);
        return received;
    }

    void send_to(std::uint16_t port, const Bytes& datagram) {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(port);
        ::sendto(fd_, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr*>(&to),
                 sizeof to);
    }

    std::uint16_t last_sender_port() const { return last_sender_port_; }

  private:
    int fd_;
    std::uint16_t port_ = 0;
    std::uint16_t last_sender_port_ = 0;
};

constexpr std::array<std::uint8_t, 4> kLoopback = {127, 0, 0, 1};

// A deadline short enough for a test that expects to run into it.
Clock::time_point soon() {
    return Clock::now() + std::chrono::milliseconds(200);
}

}  // namespace

TEST(UdpChannel, ExchangesDatagramsWithItsPeerOnly) {
    Peer device;
    Peer stranger;
    auto channel = open_udp_channel("lo", kLoopback, device.port());
    ASSERT_TRUE(channel.ok()) << channel.error().message;
    // Everything runs in one thread: the channel sends, the device reads that datagram and
    // answers, and only then does the channel receive. The sockets' buffers hold each datagram
    // until its reader gets there.
    ASSERT_TRUE(channel.value()->send(bytes({1, 2, 3})).ok());
    EXPECT_EQ(device.receive_and_answer(bytes({4, 5})), bytes({1, 2, 3}));
    auto answer = channel.value()->receive(Clock::now() + std::chrono::seconds(5));
    ASSERT_TRUE(answer.ok() && answer.value());
    EXPECT_EQ(Bytes(answer.value()->begin(), answer.value()->end()), bytes({4, 5}));

    // Another sender's datagram to the channel's port never arrives.
    stranger.send_to(device.last_sender_port(), bytes({9}));
    ASSERT_TRUE(channel.value()->send(bytes({6})).ok());
    EXPECT_EQ(device.receive_and_answer(bytes({7})), bytes({6}));
    answer = channel.value()->receive(Clock::now() + std::chrono::seconds(5));
    // A receive can succeed without a datagram, which is how a passed deadline looks. Both levels
    // are checked before the content is read.
    ASSERT_TRUE(answer.ok() && answer.value());
    EXPECT_EQ(Bytes(answer.value()->begin(), answer.value()->end()), bytes({7}));
}

TEST(UdpChannel, ClosedPortAndSilenceEndAtTheDeadline) {
    std::uint16_t closed_port;
    {
        // The peer lives only for this block. Its destructor closes the socket, which leaves a
        // port number that was just in use and now has no listener.
        Peer gone;
        closed_port = gone.port();
    }
    auto channel = open_udp_channel("lo", kLoopback, closed_port);
    ASSERT_TRUE(channel.ok()) << channel.error().message;
    ASSERT_TRUE(channel.value()->send(bytes({1})).ok());  // draws an ICMP port unreachable
    auto start = Clock::now();
    auto answer = channel.value()->receive(soon());
    // Linux reports the port unreachable message as an error on a later call on a connected UDP
    // socket. The channel must not pass it on as a failure or return early, but keep waiting and
    // end with no datagram.
    ASSERT_TRUE(answer.ok()) << answer.error().message;
    EXPECT_FALSE(answer.value());
    // The deadline is 200 ms away; the lower limit of 150 ms is enough to tell waiting from an
    // immediate return.
    EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(150));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(3));
}

TEST(UdpChannel, RefusesWhatCannotCarryIt) {
    // An unknown interface is reported when the channel is opened, before any datagram is sent,
    // and the message repeats its name.
    auto missing = open_udp_channel("qlr-no-such0", kLoopback, 34964);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().message, "No interface named qlr-no-such0");
}
