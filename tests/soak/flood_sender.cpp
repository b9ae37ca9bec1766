// Test tool, never installed: waits on one veth end for a station's DCP Identify request, then
// sends it a flood of hostile frames (see hostile_frames.h), paced evenly over a given time.
// Prints what it sent as one JSON line. Run it only inside a network namespace made for a test.
//
//   flood_sender --iface IF --frames N --spread SECONDS [--wait SECONDS] [--ready-file FILE]

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <thread>

#include "hostile_frames.h"

namespace {

using Clock = std::chrono::steady_clock;
using qlr::soak::Bytes;
using qlr::soak::Mac;
using qlr::soak::Requester;

struct Options {
    std::string interface_name;
    std::uint32_t frames = 100000;
    double spread_seconds = 1.8;
    double wait_seconds = 30;
    std::string ready_file;
};

std::optional<Options> parse_options(int argc, char** argv) {
    Options options;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string key = argv[i];
        std::string value = argv[i + 1];
        if (key == "--iface") {
            options.interface_name = value;
        } else if (key == "--frames") {
            options.frames = static_cast<std::uint32_t>(std::stoul(value));
        } else if (key == "--spread") {
            options.spread_seconds = std::stod(value);
        } else if (key == "--wait") {
            options.wait_seconds = std::stod(value);
        } else if (key == "--ready-file") {
            options.ready_file = value;
        } else {
            return std::nullopt;
        }
    }
    if (options.interface_name.empty() || argc % 2 == 0) {
        return std::nullopt;
    }
    return options;
}

class RawSocket {
  public:
    explicit RawSocket(int descriptor) : descriptor_(descriptor) {}
    ~RawSocket() { close(descriptor_); }
    RawSocket(const RawSocket&) = delete;
    RawSocket& operator=(const RawSocket&) = delete;
    int get() const { return descriptor_; }

  private:
    int descriptor_;
};

bool bind_to(int descriptor, unsigned index) {
    sockaddr_ll address{};
    address.sll_family = AF_PACKET;
    address.sll_protocol = htons(ETH_P_ALL);
    address.sll_ifindex = static_cast<int>(index);
    return bind(descriptor, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
}

std::size_t link_frame_size(int descriptor, const std::string& interface_name) {
    ifreq request{};
    std::strncpy(request.ifr_name, interface_name.c_str(), IFNAMSIZ - 1);
    if (ioctl(descriptor, SIOCGIFMTU, &request) != 0) {
        return 1514;
    }
    return static_cast<std::size_t>(request.ifr_mtu) + 14;
}

std::uint16_t u16_at(const std::uint8_t* bytes) {
    return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}

// The first Identify request another station sends on the link, before the deadline.
std::optional<Requester> wait_for_identify(int descriptor, Clock::time_point deadline) {
    std::uint8_t frame[2048];
    while (Clock::now() < deadline) {
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd entry{.fd = descriptor, .events = POLLIN, .revents = 0};
        if (poll(&entry, 1, static_cast<int>(left.count())) <= 0) {
            continue;
        }
        sockaddr_ll from{};
        socklen_t from_size = sizeof from;
        auto size = recvfrom(descriptor, frame, sizeof frame, MSG_DONTWAIT,
                             reinterpret_cast<sockaddr*>(&from), &from_size);
        if (size < 26 || from.sll_pkttype == PACKET_OUTGOING) {
            continue;
        }
        if (u16_at(frame + 12) == 0x8892 && u16_at(frame + 14) == 0xFEFE && frame[16] == 5 &&
            frame[17] == 0) {
            Requester requester{};
            std::memcpy(requester.mac.data(), frame + 6, 6);
            requester.xid = static_cast<std::uint32_t>(frame[18]) << 24 |
                            static_cast<std::uint32_t>(frame[19]) << 16 |
                            static_cast<std::uint32_t>(frame[20]) << 8 | frame[21];
            return requester;
        }
    }
    return std::nullopt;
}

// Sends one frame; waits a little while the queue is full. False when it could not be sent.
bool send_frame(int descriptor, const Bytes& frame, std::uint64_t& retries) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (send(descriptor, frame.data(), frame.size(), 0) >= 0) {
            return true;
        }
        if (errno != ENOBUFS && errno != EAGAIN && errno != EINTR) {
            return false;
        }
        ++retries;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return false;
}

void write_ready_file(const std::string& path) {
    if (path.empty()) {
        return;
    }
    { std::ofstream(path + ".tmp") << "ready " << getpid() << "\n"; }
    std::rename((path + ".tmp").c_str(), path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    auto options = parse_options(argc, argv);
    if (!options) {
        std::fprintf(stderr,
                     "usage: flood_sender --iface IF [--frames N] [--spread SECONDS] "
                     "[--wait SECONDS] [--ready-file FILE]\n");
        return 2;
    }
    unsigned index = if_nametoindex(options->interface_name.c_str());
    RawSocket raw(socket(AF_PACKET, SOCK_RAW, htons(ETH_P_ALL)));
    if (index == 0 || raw.get() < 0 || !bind_to(raw.get(), index)) {
        std::perror("flood_sender: cannot open a raw socket on the interface");
        return 1;
    }
    int buffer = 4 << 20;
    setsockopt(raw.get(), SOL_SOCKET, SO_SNDBUF, &buffer, sizeof buffer);
    const std::size_t max_frame = link_frame_size(raw.get(), options->interface_name);
    write_ready_file(options->ready_file);

    auto waited = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(options->wait_seconds));
    auto requester = wait_for_identify(raw.get(), Clock::now() + waited);
    if (!requester) {
        std::fprintf(stderr, "flood_sender: no Identify request seen\n");
        return 1;
    }

    const auto kinds = qlr::soak::hostile_kinds();
    const auto spread = std::chrono::duration<double>(options->spread_seconds);
    const auto start = Clock::now();
    std::uint64_t sent = 0;
    std::uint64_t failed = 0;
    std::uint64_t retries = 0;
    std::uint64_t bytes = 0;
    std::map<std::string_view, std::uint64_t> per_kind;
    for (std::uint32_t number = 0; number < options->frames; ++number) {
        if (number % 64 == 0) {
            auto due = start + std::chrono::duration_cast<Clock::duration>(
                                   spread * (static_cast<double>(number) / options->frames));
            std::this_thread::sleep_until(due);
        }
        Mac source = {0x02,
                      0xff,
                      0x00,
                      0x00,
                      static_cast<std::uint8_t>(number >> 8 & 0x0f),
                      static_cast<std::uint8_t>(number)};
        auto kind = kinds[number % kinds.size()];
        Bytes frame = qlr::soak::hostile_frame(kind, *requester, source, number, max_frame);
        if (send_frame(raw.get(), frame, retries)) {
            ++sent;
            bytes += frame.size();
            ++per_kind[qlr::soak::kind_name(kind)];
        } else {
            ++failed;
        }
    }
    double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf(
        "{\"sent\":%llu,\"failed\":%llu,\"retries\":%llu,\"bytes\":%llu,\"seconds\":%.3f,"
        "\"per_kind\":{",
        static_cast<unsigned long long>(sent), static_cast<unsigned long long>(failed),
        static_cast<unsigned long long>(retries), static_cast<unsigned long long>(bytes), seconds);
    const char* separator = "";
    for (const auto& [name, count] : per_kind) {
        std::printf("%s\"%.*s\":%llu", separator, static_cast<int>(name.size()), name.data(),
                    static_cast<unsigned long long>(count));
        separator = ",";
    }
    std::printf("}}\n");
    return failed == 0 ? 0 : 1;
}
