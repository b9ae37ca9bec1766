#pragma once

#include <pcap/pcap.h>

#include <functional>
#include <memory>

#include "frame_channel.h"
#include "result.h"

namespace duduvavi {

// The libpcap functions the raw channel uses. On Linux they are the linked library's own; on
// Windows they come from Npcap's wpcap.dll, which stays loaded while this table is held.
struct PcapLibrary {
    decltype(&pcap_create) create;
    decltype(&pcap_set_snaplen) set_snaplen;
    decltype(&pcap_set_promisc) set_promisc;
    decltype(&pcap_set_immediate_mode) set_immediate_mode;
    decltype(&pcap_set_buffer_size) set_buffer_size;
    decltype(&pcap_activate) activate;
    decltype(&pcap_datalink) datalink;
    decltype(&pcap_compile) compile;
    decltype(&pcap_setfilter) setfilter;
    decltype(&pcap_freecode) freecode;
    decltype(&pcap_setnonblock) setnonblock;
    decltype(&pcap_geterr) geterr;
    decltype(&pcap_statustostr) statustostr;
    decltype(&pcap_sendpacket) sendpacket;
    decltype(&pcap_next_ex) next_ex;
    decltype(&pcap_close) close;
#ifdef _WIN32
    decltype(&pcap_getevent) getevent;
#endif
};

// This platform's capture library. On Windows it fails with "Npcap is not installed" when
// wpcap.dll is not in Npcap's folder under the system directory.
Result<std::shared_ptr<const PcapLibrary>> load_pcap_library();

// Waits at most `milliseconds` for an activated, non-blocking capture to have frames to read:
// true when it has, false when the time passed or the wait was interrupted first.
using FrameWait = std::function<Result<bool>(int milliseconds)>;

// The wait for one capture (its descriptor on Linux, its event on Windows).
Result<FrameWait> frame_wait_for(const std::shared_ptr<const PcapLibrary>& library,
                                 const std::shared_ptr<pcap_t>& capture);

}  // namespace duduvavi
