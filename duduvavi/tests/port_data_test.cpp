// Port neighbours decoded from the real device stack's PDRealData and PDPortDataReal records,
// and from truncated and hostile ones; read over an in-memory channel answered as captured.

#include <gtest/gtest.h>

#include "datagram_link.h"
#include "port_data.h"
#include "read_topology.h"
#include "rpc_capture.h"

using namespace duduvavi;

namespace {

// The record of a captured answer (frames 5, 7, 9), decoded against the captured request.
Bytes record_of(std::size_t answer) {
    // In this capture the answers have the odd frame numbers and each request is the frame before.
    auto decoded = rpc::decode_read_answer(topology_datagram(answer),
                                           call_of(topology_datagram(answer - 1)));
    auto bytes = std::get<rpc::RecordData>(decoded).bytes;
    return {bytes.begin(), bytes.end()};
}

// The neighbour that the capture shows at port-002: port ID, chassis ID and MAC address.
const PortPeer kPeerIo{"port-001", "peer-io", {0x02, 0x00, 0x00, 0x00, 0xcc, 0x01}};

// Slot 0, MAU type 0, link state 1 and media type 3 are the values port_block() writes, so a block
// built there decodes to what this returns for the same arguments.
PortData port(std::uint16_t subslot, std::string port_id, std::vector<PortPeer> peers) {
    return {0, subslot, std::move(port_id), std::move(peers), 0x0000, 0x0001, 3};
}

// Counts from the start of the block, header included, so it must be given the whole block built
// so far and not a piece of it.
void pad(Bytes& block) {
    while (block.size() % 4 != 0) {
        block.push_back(0);
    }
}

// The length goes into one byte, so a name may have at most 255 characters.
void append_name(Bytes& block, const std::string& name) {
    block.push_back(static_cast<std::uint8_t>(name.size()));
    block.insert(block.end(), name.begin(), name.end());
}

// A PDPortDataReal block as the device stack writes it (MAU type 0, link up, media type 3).
Bytes port_block(std::uint16_t subslot, const std::string& own,
                 const std::vector<PortPeer>& peers) {
    // The two zeros after the block type hold the place of the length, which is known once the
    // block is complete. The own name's length then falls at byte 0x0C.
    Bytes block = bytes({0x02, 0x0F, 0, 0, 1, 0, 0, 0, 0, 0, subslot >> 8, subslot & 0xFF});
    append_name(block, own);
    block.push_back(static_cast<std::uint8_t>(peers.size()));
    pad(block);
    // Each peer is padded twice, after its two names together and after its MAC address, so the
    // next peer starts at a multiple of four.
    for (const auto& peer : peers) {
        append_name(block, peer.port_id);
        append_name(block, peer.chassis_id);
        pad(block);
        block.insert(block.end(), 4, 0);  // line delay
        block.insert(block.end(), peer.mac.begin(), peer.mac.end());
        pad(block);
    }
    block.insert(block.end(), {0, 0, 0, 0});      // MAU type, padding
    block.insert(block.end(), 8, 0);              // boundaries
    block.insert(block.end(), {0, 1, 0, 0, 0, 0, 0, 3});  // link state, padding, media type
    // The length leaves out the four bytes of type and length themselves: the captured port-002
    // block has 76 bytes and says 72.
    const auto length = block.size() - 4;
    block[2] = static_cast<std::uint8_t>(length >> 8);
    block[3] = static_cast<std::uint8_t>(length);
    return block;
}

// A captured answer given another sequence number.
Bytes with_sequence(const Bytes& answer, std::uint32_t sequence) {
    // The sequence number is changed by decoding and rewriting the header, which keeps the byte
    // order of the capture; the body is appended unchanged.
    auto header = rpc_header_of(answer);
    header.sequence = sequence;
    ByteWriter writer(answer.size());
    rpc::write_rpc_header(writer, header);
    auto out = std::move(writer).take();
    out.insert(out.end(), answer.begin() + rpc::kHeaderSize, answer.end());
    return out;
}

// Far enough away that a test ends through its answers or its number of attempts, not through the
// deadline.
Clock::time_point far_deadline() {
    return Clock::now() + std::chrono::seconds(30);
}

}  // namespace

TEST(PortData, DecodesTheCapturedRecords) {
    const auto first = port(0x8001, "port-001", {});
    const auto second = port(0x8002, "port-002", {kPeerIo});
    // The inner parentheses keep the macro from splitting its argument at the comma between the
    // braces.
    EXPECT_EQ(decode_port_data(record_of(5)).value(), (std::vector{first, second}));
    EXPECT_EQ(decode_port_data(record_of(7)).value(), std::vector{first});
    EXPECT_EQ(decode_port_data(record_of(9)).value(), std::vector{second});
    // Ties the builder to the real device: port_block() must give the captured bytes exactly,
    // which lets the next test use it for blocks that were never captured.
    EXPECT_EQ(port_block(0x8002, "port-002", {kPeerIo}), record_of(9));
}

TEST(PortData, LongNamesAndManyPeersKeepTheirPadding) {
    const std::string longest(255, 'n');
    // The names of the second peer take 2 + 1 bytes and need one byte of padding; those of the
    // first (512 bytes) and third (9 + 3) need none. A decoder that always or never skipped
    // padding would lose its place.
    const std::vector<PortPeer> peers = {{longest, longest, {1, 2, 3, 4, 5, 6}},
                                         {"a", "", {}},
                                         {"port-003", "st", {0xff, 0, 0, 0, 0, 0xfe}}};
    auto decoded = decode_port_data(port_block(0x8003, longest, peers));
    ASSERT_TRUE(decoded.ok()) << decoded.error().message;
    EXPECT_EQ(decoded.value(), std::vector{port(0x8003, longest, peers)});
}

TEST(PortData, HostileRecords) {
    const Bytes captured = record_of(9);
    auto peers_claimed = [&](std::uint8_t count) {
        Bytes record = captured;
        // Byte 0x15 is the peer count: the own name's length is at 0x0C and its eight characters
        // fill 0x0D to 0x14.
        record[0x15] = count;
        return record;
    };
    auto block_length = [&](std::uint16_t length) {
        Bytes record = captured;
        record[2] = static_cast<std::uint8_t>(length >> 8);
        record[3] = static_cast<std::uint8_t>(length);
        return record;
    };
    auto own_name_length = [&](std::uint8_t length) {
        Bytes record = captured;
        record[0x0C] = length;
        return record;
    };
    // Lengths and counts that promise more than is there. The last two have a block length that
    // fits their bytes but is too small for the fields the block type needs.
    const struct {
        const char* name;
        Bytes record;
    } kTruncated[] = {
        {"more peers than the data holds", peers_claimed(255)},
        {"a block longer than the record", block_length(0xFFFF)},
        {"an own name running past the block", own_name_length(255)},
        {"a block header cut short", bytes({0x02, 0x0F, 0x00})},
        {"a multiple block header without its fixed part", bytes({0x04, 0x00, 0, 2, 1, 0})},
        {"a port block without slot and subslot", bytes({0x02, 0x0F, 0, 4, 1, 0, 0, 0})},
    };
    for (const auto& [name, record] : kTruncated) {
        auto decoded = decode_port_data(record);
        ASSERT_FALSE(decoded.ok()) << name;
        EXPECT_EQ(decoded.error().message, "Truncated port data record") << name;
    }
    // Every cut inside the names and peers is refused; a cut after them drops only the tail.
    for (std::size_t size = 4; size < captured.size(); ++size) {
        Bytes cut(captured.begin(), captured.begin() + static_cast<std::ptrdiff_t>(size));
        // The length is made to fit the cut, so a refusal comes from the missing fields and not
        // from a block longer than its record.
        cut[2] = static_cast<std::uint8_t>((size - 4) >> 8);
        cut[3] = static_cast<std::uint8_t>(size - 4);
        auto decoded = decode_port_data(cut);
        // The one peer ends at 0x38: its names fill 0x18 to 0x28 and are padded to 0x2C, the line
        // delay takes four bytes, the MAC address six and its padding two.
        if (size < 0x38) {
            EXPECT_FALSE(decoded.ok()) << size;
        } else {
            ASSERT_TRUE(decoded.ok()) << size;
            EXPECT_EQ(decoded.value().at(0).peers, std::vector{kPeerIo}) << size;
            // The two bytes of the MAU type end at 0x3A. With four bytes of MAU type and padding
            // and eight of boundaries, the link state starts at 0x44 and ends at 0x46. A field
            // that was cut off is reported as absent, not as zero.
            EXPECT_EQ(decoded.value().at(0).mau_type.has_value(), size >= 0x3A) << size;
            EXPECT_EQ(decoded.value().at(0).link_state.has_value(), size >= 0x46) << size;
        }
    }
    EXPECT_EQ(decode_port_data(peers_claimed(0)).value().at(0).peers.size(), 0u);
    // An empty record is not an error; it means no ports.
    EXPECT_TRUE(decode_port_data({}).value().empty());
}

TEST(ReadTopology, ReadsPdRealDataInOneCall) {
    DatagramLink link;
    // Answers nothing but the exact captured request, so a request that differs in one byte would
    // meet silence and fail the read.
    link.on_send = [](const Bytes& request, DatagramLink& channel) {
        if (request == topology_datagram(4)) {
            channel.incoming.push_back(topology_datagram(5));
        }
    };
    // The activity goes into each request, so taking it from the capture makes the requests
    // comparable byte for byte.
    const auto activity = call_of(topology_datagram(4)).activity;
    auto read = read_topology(link, activity, far_deadline());
    ASSERT_TRUE(read.ok()) << read.error().message;
    EXPECT_EQ(link.sent, std::vector<Bytes>{topology_datagram(4)});
    EXPECT_EQ(read.value(), decode_port_data(record_of(5)).value());
}

TEST(ReadTopology, ADeviceRefusingPdRealDataIsAskedPortByPort) {
    // The capture's calls 1 to 3 are exactly the per-port reads up to the refused third port.
    DatagramLink link;
    link.on_send = [](const Bytes& request, DatagramLink& channel) {
        if (request == topology_datagram(4)) {
            // Frame 11 refuses call 3, so it needs sequence number 0 to count as the answer to the
            // first request.
            channel.incoming.push_back(with_sequence(topology_datagram(11), 0));
        }
        for (std::size_t number : {6u, 8u, 10u}) {
            if (request == topology_datagram(number)) {
                channel.incoming.push_back(topology_datagram(number + 1));
            }
        }
    };
    const auto activity = call_of(topology_datagram(4)).activity;
    auto read = read_topology(link, activity, far_deadline());
    ASSERT_TRUE(read.ok()) << read.error().message;
    // The refusal of the third port ends the search without failing the read: the two ports found
    // before it are the result, equal to what the single call would have given.
    EXPECT_EQ(link.sent, (std::vector<Bytes>{topology_datagram(4), topology_datagram(6),
                                      topology_datagram(8), topology_datagram(10)}));
    EXPECT_EQ(read.value(), decode_port_data(record_of(5)).value());
}

TEST(ReadTopology, Verdicts) {
    const auto activity = call_of(topology_datagram(4)).activity;
    // Copies the sequence number from the request at hand, so it refuses whichever call is made.
    const auto refusal = [](const Bytes& request, DatagramLink& channel) {
        channel.incoming.push_back(
            with_sequence(topology_datagram(11), rpc_header_of(request).sequence));
    };
    // Refused: the whole read and the first port make two requests, and with no port found the
    // refusal becomes the verdict. Silent: four attempts at the first call and none by port, since
    // silence is not a refusal.
    const struct {
        const char* name;
        std::function<void(const Bytes&, DatagramLink&)> device;
        std::string verdict;
        std::size_t requests;
    } kCases[] = {
        {"refused whole and by port", refusal,
         "PNIO error status: error code 0xDE, error decode 0x80, error code 1 0xB0, error code 2 "
         "0x0A",
         2},
        {"silent", nullptr, "No response received", 4},
    };
    for (const auto& [name, device, verdict, requests] : kCases) {
        DatagramLink link;
        link.on_send = device;
        // Waits 1 ms for each of at most 4 attempts, which keeps the silent case short.
        auto read = read_topology(link, activity, far_deadline(), {std::chrono::milliseconds(1), 4});
        ASSERT_FALSE(read.ok()) << name;
        EXPECT_EQ(read.error().message, verdict) << name;
        EXPECT_EQ(link.sent.size(), requests) << name;
    }
}
