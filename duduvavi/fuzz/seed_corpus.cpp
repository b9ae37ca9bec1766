// Writes the seed corpus: frames of the real-device capture and the byte examples of the engine
// tests, cut to what each target takes. Run it from a test build when the examples change:
//   build/default/duduvavi/fuzz/duduvavi_fuzz_seeds duduvavi/fuzz/corpus

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "frames.h"
#include "pcap_file.h"
#include "set_target.h"

namespace {

// An untagged Ethernet header takes 14 bytes: two MAC addresses and the EtherType.
constexpr std::size_t kDcpOffset = 14;
// The DCP header takes 12 bytes, so the first block starts at 14 + 12 = 26.
constexpr std::size_t kDataOffset = 26;
// The xid is four bytes into the DCP header, 14 + 4 = 18, where read_response looks for it too.
constexpr std::size_t kXidOffset = 18;

// The name becomes the file name, so it must be unique within one target's folder or the later
// seed replaces the earlier.
struct Seed {
    std::string name;
    Bytes bytes;
};

// The frame must have at least `from` bytes, or the range would start behind its end.
Bytes tail(const Bytes& frame, std::size_t from) {
    return {frame.begin() + static_cast<std::ptrdiff_t>(from), frame.end()};
}

// The frames one after the other, each behind its two-byte length.
Bytes frame_sequence(const std::vector<Bytes>& frames) {
    Bytes out;
    for (const auto& frame : frames) {
        // High byte first, as split_frames reads it: a frame of 300 bytes gets 0x01 0x2C. Two
        // bytes can state at most 65535.
        out.push_back(static_cast<std::uint8_t>(frame.size() >> 8));
        out.push_back(static_cast<std::uint8_t>(frame.size() & 0xFF));
        out.insert(out.end(), frame.begin(), frame.end());
    }
    return out;
}

// A captured answer of the device, made the answer to the fuzzed handler's request.
Bytes to_handler(Bytes frame) {
    // Writes the xid big-endian, with shifts of 24, 16, 8 and 0. The frame is taken by value, so
    // the capture keeps its own xid.
    for (std::size_t i = 0; i < 4; ++i) {
        frame[kXidOffset + i] =
            static_cast<std::uint8_t>(duduvavi::fuzz::kAnswerXid >> (24 - 8 * i));
    }
    return frame;
}

// Seeds of the same name are overwritten, but files no longer listed stay in the folder, so a
// renamed seed leaves its old file behind.
void write(const std::filesystem::path& folder, const std::vector<Seed>& seeds) {
    std::filesystem::create_directories(folder);
    for (const auto& seed : seeds) {
        std::ofstream file(folder / seed.name, std::ios::binary);
        file.write(reinterpret_cast<const char*>(seed.bytes.data()),
                   static_cast<std::streamsize>(seed.bytes.size()));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: " << argv[0] << " CORPUS_FOLDER\n";
        return 2;
    }
    const std::filesystem::path corpus = argv[1];
    // Frames are fetched with at(), so a number outside the capture throws and does not yield a
    // wrong seed.
    const auto capture = read_pcap_frames(QLR_FIXTURES "/real-device-dcp.pcap");
    // Frame numbers as a capture viewer shows them, from 1.
    auto frame = [&](std::size_t number) { return capture.at(number - 1); };

    const Bytes device(duduvavi::fuzz::kDeviceMacBytes.begin(),
                       duduvavi::fuzz::kDeviceMacBytes.end());
    const std::uint32_t xid = duduvavi::fuzz::kAnswerXid;
    const auto identify = identify_response(mac_bytes(7), 1, kThreeBlocks);
    const auto padded_identify = concat({identify, Bytes(20, 0x00)});
    // EtherType 0x0806 is ARP, and 28 bytes is the size of an ARP message for IPv4. The filler
    // content does not matter for a frame that is not DCP.
    const auto arp = concat({kOwnMacBytes, mac_bytes(7), bytes({0x08, 0x06}), Bytes(28, 0x01)});
    // Option 2, suboption 2 is the station name, and option 1, suboption 2 the IP parameters. The
    // last argument is the block error, where 0 means accepted.
    const auto name_ok = control_block(2, 2, 0);
    const auto ip_ok = control_block(1, 2, 0);
    const auto both_ok = set_response(device, xid, concat({name_ok, ip_ok}));
    const auto padded_both_ok = concat({both_ok, Bytes(16, 0x00)});
    // One block accepts and the other refuses, so a decoder that stops at the first block would
    // miss the refusal.
    const auto ip_refused = set_response(device, xid, concat({name_ok, control_block(1, 2, 3)}));
    // The header states 4 bytes although the control block behind it is longer. In packet_parse
    // this gives a length field that differs from the payload's size.
    const auto short_length = dcp_frame(device, 0xFEFD, 4, 1, xid, 4, name_ok);

    // These are whole frames without a length in front, because read_response takes exactly one.
    write(corpus / "read_response", {{"capture-hello-request", frame(1)},
                                     {"capture-identify-request", frame(4)},
                                     {"capture-identify-answer", frame(5)},
                                     {"capture-identify-answer-renamed", frame(28)},
                                     {"capture-identify-answer-empty-name", frame(78)},
                                     {"capture-set-answer-one-block", frame(26)},
                                     {"capture-set-answer-name-refused", frame(62)},
                                     {"identify-answer-three-blocks", identify},
                                     {"identify-answer-padded", padded_identify},
                                     {"arp", arp},
                                     {"set-answer-for-the-peer", both_ok},
                                     {"set-answer-ip-refused", ip_refused}});
    write(corpus / "packet_parse", {{"capture-hello-request", tail(frame(1), kDcpOffset)},
                                    {"capture-identify-request-padded", tail(frame(6), kDcpOffset)},
                                    {"capture-identify-answer", tail(frame(5), kDcpOffset)},
                                    {"capture-set-answer-two-blocks", tail(frame(34), kDcpOffset)},
                                    {"identify-answer-padded", tail(padded_identify, kDcpOffset)},
                                    {"set-answer-short-length", tail(short_length, kDcpOffset)}});
    // Everything up to the first block is cut off; kThreeBlocks is block data already. The padded
    // seed keeps its 16 zero bytes, so the walk also meets a length of 0.
    write(corpus / "block_parse",
          {{"capture-hello-blocks", tail(frame(1), kDataOffset)},
           {"capture-identify-answer-blocks", tail(frame(5), kDataOffset)},
           {"capture-identify-answer-empty-name-blocks", tail(frame(78), kDataOffset)},
           {"capture-set-answer-blocks", tail(frame(62), kDataOffset)},
           {"three-blocks", kThreeBlocks},
           {"control-blocks-padded", tail(padded_both_ok, kDataOffset)}});
    // The frame cut to 30 bytes keeps both headers, 26 bytes, and only 4 bytes of its first block.
    write(corpus / "identify_all",
          {{"capture-answers",
            frame_sequence({frame(4), frame(5), frame(1), frame(28), frame(52), frame(78)})},
           {"mixed-link",
            frame_sequence({identify, arp, Bytes(identify.begin(), identify.begin() + 30),
                            set_response(mac_bytes(0xD), 9, name_ok), padded_identify})}});
    // Captured answers carry the xid of the captured request, so to_handler rewrites it; the built
    // ones have the right xid from the start. The last sequence puts an Identify answer and
    // another device's Set answer before the refusal.
    write(
        corpus / "set_answer_walk",
        {{"capture-both-ok", frame_sequence({to_handler(frame(34))})},
         {"capture-name-refused", frame_sequence({to_handler(frame(62))})},
         {"capture-one-answer", frame_sequence({to_handler(frame(26))})},
         {"padded-both-ok", frame_sequence({padded_both_ok})},
         {"others-first", frame_sequence({identify_response(device, xid, kThreeBlocks),
                                          set_response(mac_bytes(2), xid, concat({name_ok, ip_ok})),
                                          short_length, ip_refused})}});

    // Service 3 is Get, where the Set answer above has 4, and type 1 marks a response. The length
    // is taken from the data, so these headers are consistent.
    auto get_answer = [&](const Bytes& source, std::uint32_t answer_xid, const Bytes& data) {
        return dcp_frame(source, 0xFEFD, 3, 1, answer_xid, static_cast<std::uint16_t>(data.size()),
                         data);
    };
    // Each length counts the two info bytes: 0x0E is 14, for info, address, mask and gateway, 2 +
    // 3 * 4. The lengths written out here are even, so those blocks need no pad byte.
    const auto details = concat({
        bytes({0x01, 0x02, 0x00, 0x0E, 0x00, 0x81, 0xC0, 0xA8, 0x00, 0x0A, 0xFF, 0xFF, 0xFF, 0x00,
               0xC0, 0xA8, 0x00, 0x01}),
        kThreeBlocks,
        bytes({0x02, 0x03, 0x00, 0x06, 0x00, 0x00, 0x00, 0x2A, 0x03, 0x13}),
        bytes({0x02, 0x04, 0x00, 0x04, 0x00, 0x00, 0x01, 0x00}),
        bytes({0x02, 0x05, 0x00, 0x06, 0x00, 0x00, 0x01, 0x02, 0x05, 0x03}),
        bytes({0x02, 0x07, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01}),
    });
    // The device gives three blocks and refuses the fourth, so the answer holds both values and an
    // error.
    const auto refused_instance = concat({kThreeBlocks, control_block(2, 7, 2)});
    const auto details_answer = get_answer(device, xid, details);
    // In the last sequence the complete answer follows one from another device, one with the next
    // xid, a Set and an Identify answer, and a cut one. The cut at 40 leaves 14 bytes of blocks,
    // too few for the first block's 18.
    write(corpus / "get_answer",
          {{"every-block", frame_sequence({details_answer})},
           {"refused-instance", frame_sequence({get_answer(device, xid, refused_instance)})},
           {"others-first",
            frame_sequence(
                {get_answer(mac_bytes(2), xid, details), get_answer(device, xid + 1, details),
                 both_ok, identify_response(device, xid, kThreeBlocks),
                 Bytes(details_answer.begin(), details_answer.begin() + 40), details_answer})}});

    // The headers before the UDP payload add up to 14 + 20 + 8 = 42 bytes.
    const auto rpc = read_pcap_frames(QLR_FIXTURES "/real-device-rpc.pcap");
    // The UDP payload of a captured frame (Ethernet, IPv4 without options, UDP), from 1.
    auto datagram = [&](std::size_t number) { return tail(rpc.at(number - 1), 42); };
    auto truncated = datagram(2);
    // The cut is made before the length is put in front, so the input is still well framed and
    // only the datagram's content ends early.
    truncated.resize(150);
    write(corpus / "read_identification",
          {{"capture-im0-to-im3",
            frame_sequence({datagram(2), datagram(4), datagram(6), datagram(8)})},
           {"capture-late-duplicates",
            frame_sequence({datagram(2), datagram(2), datagram(4), datagram(12), datagram(6),
                            datagram(10), datagram(8)})},
           {"capture-refusal-and-empty-body", frame_sequence({datagram(10), datagram(12)})},
           {"capture-im0-truncated", frame_sequence({truncated})}});

    const auto topology = read_pcap_frames(QLR_FIXTURES "/real-device-topology.pcap");
    auto topology_datagram = [&](std::size_t number) {
        return tail(topology.at(number - 1), 42);
    };
    // The record is taken as the last 76 bytes of the answer, which holds only while nothing
    // follows it in the datagram. It goes in without RPC headers because read_topology also
    // decodes each datagram directly as port data.
    auto port_record = topology_datagram(9);
    const auto record_at = port_record.size() - 76;
    const Bytes record(port_record.begin() + static_cast<std::ptrdiff_t>(record_at),
                       port_record.end());
    write(corpus / "read_topology",
          {{"capture-pdrealdata", frame_sequence({topology_datagram(5)})},
           {"capture-port-by-port",
            frame_sequence({topology_datagram(11), topology_datagram(7), topology_datagram(9),
                            topology_datagram(11)})},
           {"record-with-peer", frame_sequence({record})}});
    return 0;
}
