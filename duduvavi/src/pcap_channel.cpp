#include "pcap_channel.h"

#include <pcap/pcap.h>
#include <poll.h>

#include <cerrno>
#include <cstring>

namespace duduvavi {
namespace {

// Room for a burst of answers from a whole link while the reader is busy.
constexpr int kCaptureBufferBytes = 8 * 1024 * 1024;
// The largest Ethernet frame with a VLAN tag; no DCP frame is longer. The capture ring holds
// frames in slots of this size, so a larger one would leave room for far fewer frames.
constexpr int kSnapshotLength = 1518;
constexpr const char* kDcpFilter = "ether proto 0x8892";

using PcapHandle = std::shared_ptr<pcap_t>;

Error open_error(const std::string& text) {
    return Error{"Error happened " + text};
}

class PcapSender final : public FrameSender {
  public:
    explicit PcapSender(PcapHandle handle) : handle_(std::move(handle)) {}

    Status send(std::span<const std::uint8_t> frame) override {
        if (pcap_sendpacket(handle_.get(), frame.data(), static_cast<int>(frame.size())) != 0) {
            return Error{std::string("Send failed: ") + pcap_geterr(handle_.get())};
        }
        return Done{};
    }

  private:
    PcapHandle handle_;
};

class PcapReceiver final : public FrameReceiver {
  public:
    PcapReceiver(PcapHandle handle, int descriptor)
        : handle_(std::move(handle)), descriptor_(descriptor) {}

    Result<std::optional<std::span<const std::uint8_t>>> receive(
        Clock::time_point deadline) override {
        while (true) {
            pcap_pkthdr* header = nullptr;
            const u_char* data = nullptr;
            int status = pcap_next_ex(handle_.get(), &header, &data);
            if (status == 1) {
                return std::optional{std::span<const std::uint8_t>(data, header->caplen)};
            }
            if (status != 0) {
                return Error{std::string("Receive failed: ") + pcap_geterr(handle_.get())};
            }
            auto wait = wait_readable(deadline);
            if (!wait) {
                return wait.error();
            }
            if (!wait.value()) {
                return std::optional<std::span<const std::uint8_t>>{};
            }
        }
    }

  private:
    // True when the descriptor became readable before the deadline.
    Result<bool> wait_readable(Clock::time_point deadline) const {
        while (true) {
            auto left = deadline - Clock::now();
            if (left <= Clock::duration::zero()) {
                return false;
            }
            // Round up so that a wake-up never comes before the deadline.
            auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
            pollfd entry{.fd = descriptor_, .events = POLLIN, .revents = 0};
            int ready = poll(&entry, 1, static_cast<int>(milliseconds));
            if (ready > 0) {
                return true;
            }
            if (ready < 0 && errno != EINTR) {
                return Error{std::string("Receive failed: ") + std::strerror(errno)};
            }
        }
    }

    PcapHandle handle_;
    int descriptor_;
};

Status configure(pcap_t* handle) {
    if (pcap_set_snaplen(handle, kSnapshotLength) != 0 || pcap_set_promisc(handle, 0) != 0 ||
        pcap_set_immediate_mode(handle, 1) != 0 ||
        pcap_set_buffer_size(handle, kCaptureBufferBytes) != 0) {
        return open_error("while configuring the capture");
    }
    if (int status = pcap_activate(handle); status < 0) {
        std::string detail = pcap_geterr(handle);
        return open_error(detail.empty() ? pcap_statustostr(status) : detail);
    }
    if (pcap_datalink(handle) != DLT_EN10MB) {
        return open_error("the interface is not an Ethernet link");
    }
    bpf_program filter{};
    if (pcap_compile(handle, &filter, kDcpFilter, 1, PCAP_NETMASK_UNKNOWN) != 0) {
        return open_error(pcap_geterr(handle));
    }
    int set = pcap_setfilter(handle, &filter);
    pcap_freecode(&filter);
    if (set != 0) {
        return open_error(pcap_geterr(handle));
    }
    char error[PCAP_ERRBUF_SIZE] = {};
    if (pcap_setnonblock(handle, 1, error) != 0) {
        return open_error(error);
    }
    return Done{};
}

}  // namespace

Result<FrameChannel> open_pcap_channel(const std::string& interface_name) {
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_t* created = pcap_create(interface_name.c_str(), error);
    // A shared_ptr calls its deleter even for a null pointer, and pcap_close(NULL) crashes.
    if (created == nullptr) {
        return open_error(error);
    }
    PcapHandle handle(created, pcap_close);
    if (auto configured = configure(handle.get()); !configured) {
        return configured.error();
    }
    int descriptor = pcap_get_selectable_fd(handle.get());
    if (descriptor < 0) {
        return open_error("the capture has no descriptor to wait on");
    }
    return FrameChannel{std::make_unique<PcapSender>(handle),
                        std::make_unique<PcapReceiver>(handle, descriptor)};
}

}  // namespace duduvavi
