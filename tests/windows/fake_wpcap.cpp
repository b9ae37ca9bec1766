// A stand-in for Npcap's wpcap.dll that answers from a canned capture instead of a link, for
// the tests of quillora-dcp.exe under Wine. The capture (classic pcap, Ethernet) is named by
// QLR_FAKE_NPCAP_CAPTURE; each DCP request the program sends is answered with the capture's
// frames that answer it:
// - an Identify: every Identify answer in the capture, in its order;
// - a Set to a device: the first Set answer from that device whose Control/Response blocks
//   answer the request's blocks, option by option;
// each addressed to the program and carrying the request's Xid.

#include <winsock2.h>
#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <iterator>
#include <mutex>
#include <utility>
#include <vector>

namespace {

using Frame = std::vector<std::uint8_t>;

// Ethernet header, then the DCP header's fields.
constexpr std::size_t kSource = 6;
// Offsets count from the start of the Ethernet frame. The 14-byte Ethernet header puts the frame
// ID at 14, and the 12-byte DCP header that starts there puts the first block at 26.
constexpr std::size_t kFrameId = 14;
constexpr std::size_t kServiceType = 17;
constexpr std::size_t kXid = 18;
constexpr std::size_t kDataLength = 24;
constexpr std::size_t kBlocks = 26;

constexpr std::uint16_t kIdentifyRequest = 0xFEFE;
constexpr std::uint16_t kIdentifyAnswer = 0xFEFF;
constexpr std::uint16_t kGetSet = 0xFEFD;

// The program reads this struct through the pointer pcap_next_ex hands it, so field order and
// widths must stay those of libpcap's pcap_pkthdr.
struct PacketHeader {
    timeval ts;
    std::uint32_t caplen;
    std::uint32_t len;
};

// One open handle. The canned frames are not changed after pcap_create; the mutex guards the
// queue, the frame last handed out and its header, which sending and reading both go through.
struct Capture {
    std::vector<Frame> canned;
    std::mutex mutex;
    std::deque<Frame> pending;
    // Owns the bytes that pcap_next_ex last returned, which is why a frame is moved here before it
    // leaves the queue.
    Frame current;
    PacketHeader header{};
    HANDLE event = nullptr;
};

// Reads big-endian: bytes FE FD give 0xFEFD. There is no bounds check, so callers must know that
// at + 1 lies inside the frame.
std::uint16_t u16(const Frame& frame, std::size_t at) {
    return static_cast<std::uint16_t>(frame[at] << 8 | frame[at + 1]);
}

// The size test comes first and also makes every fixed header offset readable, so other functions
// call this before they use u16 on a header field.
bool is_dcp(const Frame& frame) {
    return frame.size() >= kBlocks && frame[12] == 0x88 && frame[13] == 0x92;
}

// A file that cannot be opened leaves raw empty and so yields no frames, the same result as a
// wrong header.
std::vector<Frame> read_capture(const char* path) {
    std::ifstream file(path, std::ios::binary);
    Frame raw((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    auto u32 = [&](std::size_t at) {
        return std::uint32_t{raw[at]} | std::uint32_t{raw[at + 1]} << 8 |
               std::uint32_t{raw[at + 2]} << 16 | std::uint32_t{raw[at + 3]} << 24;
    };
    std::vector<Frame> frames;
    // The size test must precede u32, which indexes unchecked. The magic is assembled low byte
    // first, so only files stored as D4 C3 B2 A1 are accepted.
    if (raw.size() < 24 || u32(0) != 0xA1B2C3D4) {
        return frames;
    }
    // Each record is a 16-byte header, with the captured length at offset 8, followed by that many
    // bytes.
    for (std::size_t at = 24; at + 16 <= raw.size();) {
        std::size_t length = u32(at + 8);
        at += 16;
        // A record cut off at the end of the file is dropped; the complete ones before it are
        // kept.
        if (at + length > raw.size()) {
            break;
        }
        frames.emplace_back(raw.begin() + static_cast<std::ptrdiff_t>(at),
                            raw.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    }
    return frames;
}

// The (option, suboption) of each block of a request, or the pairs a Set answer's
// Control/Response blocks (option 5, suboption 4) answer.
std::vector<std::pair<std::uint8_t, std::uint8_t>> block_options(const Frame& frame,
                                                                  bool answered) {
    std::vector<std::pair<std::uint8_t, std::uint8_t>> options;
    // Short Ethernet frames carry padding after the DCP data. Stopping at the stated data length
    // keeps padding from being read as blocks, and the frame size caps a length that claims too
    // much.
    std::size_t end = std::min(frame.size(), kBlocks + u16(frame, kDataLength));
    for (std::size_t at = kBlocks; at + 4 <= end;) {
        std::size_t length = u16(frame, at + 2);
        if (!answered) {
            options.emplace_back(frame[at], frame[at + 1]);
        } else if (frame[at] == 5 && frame[at + 1] == 4 && length >= 2 && at + 6 <= end) {
            // The first two bytes of the block's content name the option and suboption being
            // answered.
            options.emplace_back(frame[at + 4], frame[at + 5]);
        }
        // Blocks start at even offsets, so an odd length has one pad byte: length 5 advances by 4
        // + 5 + 1 = 10.
        at += 4 + length + (length & 1);
    }
    return options;
}

// Builds the replies as copies, so the same canned frame can answer any number of requests. A
// request that is not DCP, or has no match, gets an empty list.
std::vector<Frame> answers_to(const std::vector<Frame>& canned, const Frame& request) {
    std::vector<Frame> answers;
    if (!is_dcp(request) || request[kServiceType] != 0) {
        return answers;
    }
    std::uint16_t id = u16(request, kFrameId);
    for (const auto& frame : canned) {
        // The capture may hold requests as well as answers; service type 0 marks a request, which
        // must not be played back.
        if (!is_dcp(frame) || frame[kServiceType] == 0) {
            continue;
        }
        if (id == kIdentifyRequest && u16(frame, kFrameId) == kIdentifyAnswer) {
            answers.push_back(frame);
        } else if (id == kGetSet && u16(frame, kFrameId) == kGetSet &&
                   std::equal(request.begin(), request.begin() + 6, frame.begin() + kSource) &&
                   block_options(frame, true) == block_options(request, false)) {
            // A match needs the request's destination MAC to equal the answer's source, and the
            // option pairs to be equal in the same order. A request for (2,1),(2,2) is not matched
            // by an answer listing (2,2),(2,1).
            answers.push_back(frame);
            break;
        }
    }
    // The request's source MAC becomes the destination and its four Xid bytes replace the recorded
    // ones.
    for (auto& answer : answers) {
        std::copy_n(request.begin() + kSource, 6, answer.begin());
        std::copy_n(request.begin() + kXid, 4, answer.begin() + kXid);
    }
    return answers;
}

char fake_error[] = "fake capture error";

}  // namespace

extern "C" {

// The device name is ignored; whichever adapter is opened, the frames come from the environment
// variable's file.
__declspec(dllexport) Capture* pcap_create(const char*, char* errbuf) {
    const char* path = std::getenv("QLR_FAKE_NPCAP_CAPTURE");
    auto canned = path ? read_capture(path) : std::vector<Frame>{};
    if (canned.empty()) {
        // An unset variable, an unreadable file and a capture without one complete record all end
        // here.
        std::strcpy(errbuf, "the fake capture names no readable pcap file");
        return nullptr;
    }
    auto* capture = new Capture;
    capture->canned = std::move(canned);
    // Manual reset, initially unsignalled: one signal lasts while several queued frames are read,
    // until pcap_next_ex finds the queue empty.
    capture->event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    return capture;
}

// The settings calls from here on accept any value and change nothing. That includes the filter,
// so every queued answer is delivered.
__declspec(dllexport) int pcap_set_snaplen(Capture*, int) { return 0; }
__declspec(dllexport) int pcap_set_promisc(Capture*, int) { return 0; }
__declspec(dllexport) int pcap_set_immediate_mode(Capture*, int) { return 0; }
__declspec(dllexport) int pcap_set_buffer_size(Capture*, int) { return 0; }
__declspec(dllexport) int pcap_activate(Capture*) { return 0; }
__declspec(dllexport) int pcap_datalink(Capture*) { return 1; }  // Ethernet
__declspec(dllexport) int pcap_compile(Capture*, void*, const char*, int, unsigned) { return 0; }
__declspec(dllexport) int pcap_setfilter(Capture*, void*) { return 0; }
__declspec(dllexport) void pcap_freecode(void*) {}
__declspec(dllexport) int pcap_setnonblock(Capture*, int, char*) { return 0; }
__declspec(dllexport) char* pcap_geterr(Capture*) { return fake_error; }
__declspec(dllexport) const char* pcap_statustostr(int) { return fake_error; }
// The handle stays owned by the Capture, and pcap_close closes it.
__declspec(dllexport) HANDLE pcap_getevent(Capture* capture) { return capture->event; }

// Answers are queued before this returns. A request nothing answers still reports success, so the
// program sees silence, as on a link with no such device.
__declspec(dllexport) int pcap_sendpacket(Capture* capture, const std::uint8_t* data, int size) {
    Frame request(data, data + size);
    std::lock_guard lock(capture->mutex);
    for (auto& answer : answers_to(capture->canned, request)) {
        capture->pending.push_back(std::move(answer));
    }
    if (!capture->pending.empty()) {
        // Signalled under the same mutex as the reset in pcap_next_ex, so a reset cannot wipe out
        // the signal for frames just queued.
        SetEvent(capture->event);
    }
    return 0;
}

// Never waits for a frame: returns 1 with one, or 0 when the queue is empty. The returned pointers
// hold until the next call that yields a frame, or until pcap_close.
__declspec(dllexport) int pcap_next_ex(Capture* capture, PacketHeader** header,
                                       const std::uint8_t** data) {
    std::lock_guard lock(capture->mutex);
    if (capture->pending.empty()) {
        ResetEvent(capture->event);
        return 0;
    }
    capture->current = std::move(capture->pending.front());
    capture->pending.pop_front();
    auto length = static_cast<std::uint32_t>(capture->current.size());
    capture->header = PacketHeader{{0, 0}, length, length};
    *header = &capture->header;
    *data = capture->current.data();
    return 1;
}

// Frees the event, the mutex and the last returned frame, so no other call on this handle may be
// running or follow.
__declspec(dllexport) void pcap_close(Capture* capture) {
    CloseHandle(capture->event);
    delete capture;
}

}  // extern "C"
