/*
 * Builds the datagram of a Read Implicit call and takes an answer apart layer by layer: RPC
 * header, NDR header with the PNIO status, read response header, record data. The RPC and NDR
 * fields of an answer follow the byte order its header names, while the PNIO blocks are big-endian
 * in both directions. Each layer is checked before the next is read. A datagram that does not
 * match the call's activity and sequence number is Unrelated, so the caller can go on waiting;
 * after a match, a malformed or refusing answer is a ReadFailure, which settles the call.
 */
#include "pnio_read.h"

#include <algorithm>
#include <cstdio>

#include "byte_reader.h"
#include "byte_writer.h"
#include "rpc_header.h"

namespace duduvavi::rpc {
namespace {

// Pads with zeros to `digits`, so hex(0xA, 2) gives "0x0A"; a larger value is written in full. The
// longest text for a 32-bit value is ten characters and the terminator, which fits the buffer.
std::string hex(unsigned value, int digits) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%0*X", digits, value);
    return text;
}

void write_read_request_header(ByteWriter& writer, const ReadCall& call) {
    writer.write_u16be(block_type::kReadRequestHeader);
    writer.write_u16be(kReadHeaderBlockLength);
    writer.write_u8(kBlockVersionHigh);
    writer.write_u8(kBlockVersionLow);
    // The block has only 16 bits for the sequence number, so the low half is sent: call 0x10001
    // goes out as 0x0001 here and in full in the RPC header.
    writer.write_u16be(static_cast<std::uint16_t>(call.sequence));
    writer.write_bytes(std::array<std::uint8_t, kArUuidSize>{});
    writer.write_u32be(kApi);
    writer.write_u16be(call.slot);
    writer.write_u16be(call.subslot);
    writer.write_u16be(0);  // padding
    writer.write_u16be(call.index);
    writer.write_u32be(kRecordDataLength);
    writer.write_bytes(std::array<std::uint8_t, kArUuidSize>{});  // target AR
    writer.write_bytes(std::array<std::uint8_t, kReadRequestPadding>{});
}

// The read header of the answer, checked against the call; the record data length it names.
std::variant<std::uint32_t, ReadFailure> read_response_header(ByteReader& reader,
                                                              const ReadCall& call) {
    auto type = reader.read_u16be();
    auto length = reader.read_u16be();
    if (!type || !length) {
        return ReadFailure{"Truncated answer"};
    }
    if (*type != block_type::kReadResponseHeader) {
        return ReadFailure{"Unexpected block type " + hex(*type, 4) + " in the answer"};
    }
    // This covers all that remains of the header once type and length are read, which is why the
    // reads below take value() without a test of their own. Loosening it would make them throw on
    // a short answer.
    if (*length != kReadHeaderBlockLength ||
        reader.remaining() < kReadHeaderSize - kBlockLengthExcluded) {
        return ReadFailure{"Truncated answer"};
    }
    (void)reader.read_bytes(2 + 2 + kArUuidSize + 4 + 2 + 2 + 2);  // version to padding
    auto index = reader.read_u16be().value();
    auto record_length = reader.read_u32be().value();
    (void)reader.read_bytes(2 + 2 + kReadResponsePadding);  // additional values, padding
    if (index != call.index) {
        return ReadFailure{"Answer for another record (index " + hex(index, 4) + ")"};
    }
    // Only the length the device claims; the caller finds out whether that many bytes follow.
    return record_length;
}

}  // namespace

std::string pnio_status_text(std::span<const std::uint8_t, kPnioStatusSize> status) {
    return "PNIO error status: error code " + hex(status[0], 2) + ", error decode " +
           hex(status[1], 2) + ", error code 1 " + hex(status[2], 2) + ", error code 2 " +
           hex(status[3], 2);
}

std::vector<std::uint8_t> encode_read_request(const ReadCall& call) {
    // The body has a fixed size because a read request carries no record data. The RPC header
    // states this size before the body is written, so a change to the fields below must keep the
    // two in step.
    constexpr std::size_t kBodySize = kNdrHeaderSize + kReadHeaderSize;
    ByteWriter writer(kHeaderSize + kBodySize);
    RpcHeader header;
    header.packet_type = packet_type::kRequest;
    header.flags1 = flags1::kIdempotent;
    header.object = kDeviceObject;
    header.interface_id = kDeviceInterface;
    header.activity = call.activity;
    header.interface_version = kInterfaceVersion;
    header.sequence = call.sequence;
    header.opnum = kOpnumReadImplicit;
    header.body_length = kBodySize;
    write_rpc_header(writer, header);
    // The args consist of the read header alone, so the args length and the array's actual count
    // are the same number and must stay equal. Both maximums are kArgsMaximum.
    writer.write_u32le(kArgsMaximum);
    writer.write_u32le(kReadHeaderSize);  // args length
    writer.write_u32le(kArgsMaximum);     // maximum count
    writer.write_u32le(0);                // offset
    writer.write_u32le(kReadHeaderSize);  // actual count
    write_read_request_header(writer, call);
    return std::move(writer).take();
}

// A RecordData result points into `datagram`, so the caller must copy the bytes or keep the buffer
// while it uses them.
ReadAnswer decode_read_answer(std::span<const std::uint8_t> datagram, const ReadCall& call) {
    ByteReader reader(datagram);
    auto header = read_rpc_header(reader);
    if (!header || header->activity != call.activity || header->sequence != call.sequence) {
        return Unrelated{};
    }
    const bool le = header->little_endian;
    if (header->packet_type == packet_type::kFault || header->packet_type == packet_type::kReject) {
        // A fault or reject too short to hold a status still ends the call; its reason then leaves
        // the number out.
        auto status = read_u32(reader, le);
        return ReadFailure{std::string(header->packet_type == packet_type::kFault ? "RPC fault"
                                                                                   : "RPC reject") +
                           (status ? " status " + hex(*status, 8) : std::string())};
    }
    if (header->packet_type != packet_type::kResponse) {
        return Unrelated{};
    }
    // A nonzero fragment number is refused even without the flag, since such a datagram does not
    // hold the start of the body.
    if ((header->flags1 & flags1::kFragment) != 0 || header->fragment_number != 0) {
        return ReadFailure{"Fragmented answers are not supported"};
    }
    if (header->body_length == 0) {
        return ReadFailure{"The device answered with an empty body (no PNIO status)"};
    }
    // Cut to the length in the header, so bytes that trail the body in the datagram are not
    // decoded.
    auto body = reader.read_bytes(header->body_length);
    if (!body) {
        return ReadFailure{"Truncated answer"};
    }
    ByteReader ndr(*body);
    auto status = ndr.read_bytes(kPnioStatusSize);
    if (!status) {
        return ReadFailure{"Truncated answer"};
    }
    // Four zero bytes mean success. One nonzero byte is enough for a refusal, and the rest of the
    // body is then not looked at.
    if (std::ranges::any_of(*status, [](std::uint8_t byte) { return byte != 0; })) {
        return ReadFailure{pnio_status_text(status->first<kPnioStatusSize>())};
    }
    auto args_length = read_u32(ndr, le);
    // Passes over the maximum count, offset and actual count. The args length alone says how far
    // the args reach, and it must fit in what is left of the body.
    auto counts = ndr.read_bytes(kNdrHeaderSize - kPnioStatusSize - 4);
    if (!args_length || !counts || *args_length > ndr.remaining()) {
        return ReadFailure{"Truncated answer"};
    }
    // A reader of its own confines the header and record to the args: a record length that runs
    // past them fails below even if the body has more bytes.
    ByteReader args(ndr.read_bytes(*args_length).value());
    auto record_length = read_response_header(args, call);
    if (auto* failure = std::get_if<ReadFailure>(&record_length)) {
        return std::move(*failure);
    }
    auto record = args.read_bytes(std::get<std::uint32_t>(record_length));
    if (!record) {
        return ReadFailure{"Truncated answer"};
    }
    return RecordData{*record};
}

}  // namespace duduvavi::rpc
