#include "pcap_channel.h"

#include "pcap_library.h"

namespace duduvavi {
namespace {

// Room for a burst of answers from a whole link while the reader is busy.
constexpr int kCaptureBufferBytes = 8 * 1024 * 1024;
// The largest Ethernet frame with a VLAN tag; no DCP frame is longer. The capture ring holds
// frames in slots of this size, so a larger one would leave room for far fewer frames.
constexpr int kSnapshotLength = 1518;
constexpr const char* kDcpFilter = "ether proto 0x8892";

using Library = std::shared_ptr<const PcapLibrary>;
using PcapHandle = std::shared_ptr<pcap_t>;

Error open_error(const std::string& text) {
    return Error{"Error happened " + text};
}

class PcapSender final : public FrameSender {
  public:
    PcapSender(Library library, PcapHandle handle)
        : library_(std::move(library)), handle_(std::move(handle)) {}

    Status send(std::span<const std::uint8_t> frame) override {
        if (library_->sendpacket(handle_.get(), frame.data(), static_cast<int>(frame.size())) !=
            0) {
            return Error{std::string("Send failed: ") + library_->geterr(handle_.get())};
        }
        return Done{};
    }

  private:
    Library library_;
    PcapHandle handle_;
};

class PcapReceiver final : public FrameReceiver {
  public:
    PcapReceiver(Library library, PcapHandle handle, FrameWait wait)
        : library_(std::move(library)), handle_(std::move(handle)), wait_(std::move(wait)) {}

    Result<std::optional<std::span<const std::uint8_t>>> receive(
        Clock::time_point deadline) override {
        while (true) {
            pcap_pkthdr* header = nullptr;
            const u_char* data = nullptr;
            int status = library_->next_ex(handle_.get(), &header, &data);
            if (status == 1) {
                return std::optional{std::span<const std::uint8_t>(data, header->caplen)};
            }
            if (status != 0) {
                return Error{std::string("Receive failed: ") + library_->geterr(handle_.get())};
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
    // True when the capture has frames to read before the deadline.
    Result<bool> wait_readable(Clock::time_point deadline) const {
        while (true) {
            auto left = deadline - Clock::now();
            if (left <= Clock::duration::zero()) {
                return false;
            }
            // Round up so that a wake-up never comes before the deadline.
            auto milliseconds = std::chrono::ceil<std::chrono::milliseconds>(left).count();
            auto ready = wait_(static_cast<int>(milliseconds));
            if (!ready || ready.value()) {
                return ready;
            }
        }
    }

    Library library_;
    PcapHandle handle_;
    FrameWait wait_;
};

Status configure(const PcapLibrary& library, pcap_t* handle) {
    if (library.set_snaplen(handle, kSnapshotLength) != 0 ||
        library.set_promisc(handle, 0) != 0 || library.set_immediate_mode(handle, 1) != 0 ||
        library.set_buffer_size(handle, kCaptureBufferBytes) != 0) {
        return open_error("while configuring the capture");
    }
    if (int status = library.activate(handle); status < 0) {
        std::string detail = library.geterr(handle);
        return open_error(detail.empty() ? library.statustostr(status) : detail);
    }
    if (library.datalink(handle) != DLT_EN10MB) {
        return open_error("the interface is not an Ethernet link");
    }
    bpf_program filter{};
    if (library.compile(handle, &filter, kDcpFilter, 1, PCAP_NETMASK_UNKNOWN) != 0) {
        return open_error(library.geterr(handle));
    }
    int set = library.setfilter(handle, &filter);
    library.freecode(&filter);
    if (set != 0) {
        return open_error(library.geterr(handle));
    }
    char error[PCAP_ERRBUF_SIZE] = {};
    if (library.setnonblock(handle, 1, error) != 0) {
        return open_error(error);
    }
    return Done{};
}

}  // namespace

Result<FrameChannel> open_pcap_channel(const std::string& interface_name) {
    auto loaded = load_pcap_library();
    if (!loaded) {
        return open_error(loaded.error().message);
    }
    Library library = std::move(loaded).value();
    char error[PCAP_ERRBUF_SIZE] = {};
    pcap_t* created = library->create(interface_name.c_str(), error);
    // A shared_ptr calls its deleter even for a null pointer, and pcap_close(NULL) crashes.
    if (created == nullptr) {
        return open_error(error);
    }
    // The deleter holds the library, so that it is unloaded only after the handle is closed.
    PcapHandle handle(created, [library](pcap_t* capture) { library->close(capture); });
    if (auto configured = configure(*library, handle.get()); !configured) {
        return configured.error();
    }
    auto wait = frame_wait_for(library, handle);
    if (!wait) {
        return open_error(wait.error().message);
    }
    return FrameChannel{std::make_unique<PcapSender>(library, handle),
                        std::make_unique<PcapReceiver>(library, handle, std::move(wait).value())};
}

}  // namespace duduvavi
