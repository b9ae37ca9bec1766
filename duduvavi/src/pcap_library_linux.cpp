/*
 * Fills the capture function table from the linked libpcap and waits for frames with poll on the
 * capture's descriptor.
 */
#include <poll.h>

#include <cerrno>
#include <cstring>

#include "pcap_library.h"

namespace duduvavi {

Result<std::shared_ptr<const PcapLibrary>> load_pcap_library() {
    // Static, so the table outlives every pointer handed out. Designated initializers must follow
    // the order in which PcapLibrary declares its members.
    static const PcapLibrary linked{
        .create = pcap_create,
        .set_snaplen = pcap_set_snaplen,
        .set_promisc = pcap_set_promisc,
        .set_immediate_mode = pcap_set_immediate_mode,
        .set_buffer_size = pcap_set_buffer_size,
        .activate = pcap_activate,
        .datalink = pcap_datalink,
        .compile = pcap_compile,
        .setfilter = pcap_setfilter,
        .freecode = pcap_freecode,
        .setnonblock = pcap_setnonblock,
        .geterr = pcap_geterr,
        .statustostr = pcap_statustostr,
        .sendpacket = pcap_sendpacket,
        .next_ex = pcap_next_ex,
        .close = pcap_close,
    };
    // The linked library is always there: a pointer that owns and counts nothing.
    return std::shared_ptr<const PcapLibrary>(std::shared_ptr<void>(), &linked);
}

Result<FrameWait> frame_wait_for(const std::shared_ptr<const PcapLibrary>&,
                                 const std::shared_ptr<pcap_t>& capture) {
    int descriptor = pcap_get_selectable_fd(capture.get());
    if (descriptor < 0) {
        return Error{"the capture has no descriptor to wait on"};
    }
    // Only the descriptor number is captured, so this wait does not keep the capture open. Whoever
    // holds it must hold the handle as well, as PcapReceiver does.
    return FrameWait([descriptor](int milliseconds) -> Result<bool> {
        pollfd entry{.fd = descriptor, .events = POLLIN, .revents = 0};
        int ready = poll(&entry, 1, milliseconds);
        // A signal is not a failure: poll returns -1, the result is false, and the receiver works
        // out the time left and waits again.
        if (ready < 0 && errno != EINTR) {
            return Error{std::string("Receive failed: ") + std::strerror(errno)};
        }
        // An error condition on the descriptor also counts as ready, which leaves it to the next
        // read to report.
        return ready > 0;
    });
}

}  // namespace duduvavi
