/*
 * Decodes every datagram alone as the answer to each of the four calls, then replays the same
 * datagrams through a complete read. The first pass reaches the record decoders without needing
 * the answers in the right order; the second exercises the sequence. Either way a decoded
 * identification meets the same checks.
 */
#include <algorithm>

#include "bodies.h"
#include "input_channel.h"
#include "pnio_read.h"
#include "read_identification.h"
#include "require.h"
#include "rpc_target.h"

namespace duduvavi::fuzz {
namespace {

constexpr std::uint16_t kIndexes[] = {rpc::record_index::kIm0, rpc::record_index::kIm1,
                                      rpc::record_index::kIm2, rpc::record_index::kIm3};

// An empty part passes wherever it points, since an empty span may have a null pointer.
bool inside(std::span<const std::uint8_t> part, std::span<const std::uint8_t> whole) {
    return part.empty() ||
           (part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size());
}

void check_identification(const Identification& identification) {
    require(identification.order_id.size() == 20 && identification.serial_number.size() == 16,
            "I&M0's texts have their fixed sizes");
    const char prefix = identification.software_revision.at(0);
    require((prefix >= 'A' && prefix <= 'Z') || (prefix >= 'a' && prefix <= 'z') || prefix == '?',
            "the software revision starts with a letter or '?'");
    const std::string* texts[] = {&identification.tag_function, &identification.installation_date,
                                  &identification.descriptor};
    // Bit 1 belongs to texts[0], bit 2 to texts[1] and bit 3 to texts[2]. With im_supported at
    // 0x0004 only the installation date may be filled; the other two must be empty.
    for (std::size_t bit = 1; bit <= 3; ++bit) {
        if ((identification.im_supported & (1u << bit)) == 0) {
            require(texts[bit - 1]->empty(), "a record the device does not support is not read");
        }
    }
}

// One datagram decoded as the answer to every call of the read.
void decode_alone(std::span<const std::uint8_t> datagram) {
    for (std::uint32_t sequence = 0; sequence < std::size(kIndexes); ++sequence) {
        const rpc::ReadCall call{kActivity, sequence, kIndexes[sequence]};
        auto answer = rpc::decode_read_answer(datagram, call);
        if (datagram.size() < rpc::kHeaderSize) {
            require(std::holds_alternative<rpc::Unrelated>(answer),
                    "a datagram shorter than a header is unrelated");
        }
        if (const auto* failure = std::get_if<rpc::ReadFailure>(&answer)) {
            require(!failure->reason.empty(), "a failure has a reason");
        }
        if (const auto* record = std::get_if<rpc::RecordData>(&answer)) {
            require(inside(record->bytes, datagram), "the record lies inside the datagram");
            // Starts blank for each call, so the check for I&M0's fixed sizes runs only when the
            // call asked for that record.
            Identification into;
            if (decode_im_record(call.index, record->bytes, into) && call.index == kIndexes[0]) {
                check_identification(into);
            }
        }
    }
}

}  // namespace

void read_identification(std::span<const std::uint8_t> input) {
    auto datagrams = split_frames(input);
    for (const auto& datagram : datagrams) {
        decode_alone(datagram);
    }
    // Takes the datagrams over, so the pass that decodes them alone has to come first.
    InputDatagrams channel(std::move(datagrams));
    // The channel never waits, so with hour-long limits a read that lacks answers ends on the
    // channel's error and not on time.
    auto read = duduvavi::read_identification(channel, kActivity, Clock::now() + std::chrono::hours(1),
                                              Retransmission{std::chrono::hours(1), 4});
    if (read) {
        check_identification(read.value());
    } else {
        require(!read.error().message.empty(), "a failed read says why");
    }
}

}  // namespace duduvavi::fuzz
