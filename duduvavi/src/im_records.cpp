/*
 * Decodes one I&M record at a time into a shared Identification. The record index picks the
 * expected block type and body size, read_block_header checks both, and the fields are then read
 * in their order on the wire. Calling it once per record with the same object builds up the full
 * picture, as each index fills only its own fields.
 */
#include "im_records.h"

#include <cstdio>
#include <optional>

#include "byte_reader.h"
#include "rpc_protocol.h"

namespace duduvavi {
namespace {

using namespace rpc;

// Copies by range, so zero bytes inside the text are kept and do not end it.
std::string text_of(std::span<const std::uint8_t> bytes) {
    return {bytes.begin(), bytes.end()};
}

// The prefix of a software revision is a letter ('V', 'R', 'P', 'U', 'T'); anything else shows
// as '?' so that the text stays printable.
char revision_prefix(std::uint8_t byte) {
    // Plain ASCII ranges keep the result independent of the locale.
    bool letter = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
    return letter ? static_cast<char>(byte) : '?';
}

// The block header of the record, checked; the reader then stands at the block's body.
Status read_block_header(ByteReader& reader, std::uint16_t expected_type,
                         std::size_t body_size) {
    auto type = reader.read_u16be();
    auto length = reader.read_u16be();
    auto version = reader.read_u16be();
    if (!type || !length || !version) {
        return Error{"Truncated I&M record"};
    }
    // The type is tested before the length, so a different record is reported as such and not as
    // truncated. The format pads to four digits: type 0x20 shows as 0x0020.
    if (*type != expected_type) {
        char text[80];
        std::snprintf(text, sizeof text, "Unexpected block type 0x%04X in the I&M record", *type);
        return Error{text};
    }
    // The block's length also counts the two version bytes already read, hence the 2: a 16-byte
    // body needs a length of at least 18. The second test makes sure that those bytes are really
    // present. Longer blocks pass, and their excess is left unread.
    if (*length < body_size + 2 || reader.remaining() < body_size) {
        return Error{"Truncated I&M record"};
    }
    return Done{};
}

// The reads below take their values without testing, relying on the header check. kIm0Body must
// therefore cover every field read here; a new field needs a larger size too. A failed check
// leaves `into` untouched.
Status decode_im0(ByteReader& reader, Identification& into) {
    if (auto header = read_block_header(reader, block_type::kIm0, im_size::kIm0Body); !header) {
        return header;
    }
    into.vendor_id = reader.read_u16be().value();
    into.order_id = text_of(reader.read_bytes(im_size::kOrderId).value());
    into.serial_number = text_of(reader.read_bytes(im_size::kSerialNumber).value());
    into.hardware_revision = reader.read_u16be().value();
    auto revision = reader.read_bytes(4).value();
    // The bytes 'V', 2, 1, 7 become "V2.1.7". The prefix is made a string first, because adding a
    // char to a number would be arithmetic.
    into.software_revision = std::string(1, revision_prefix(revision[0])) +
                             std::to_string(revision[1]) + "." + std::to_string(revision[2]) +
                             "." + std::to_string(revision[3]);
    into.revision_counter = reader.read_u16be().value();
    into.profile_id = reader.read_u16be().value();
    into.profile_specific_type = reader.read_u16be().value();
    auto major = reader.read_u8().value();
    auto minor = reader.read_u8().value();
    // std::to_string widens each byte to an int and prints digits, so the bytes 1 and 1 give
    // "1.1".
    into.im_version = std::to_string(major) + "." + std::to_string(minor);
    into.im_supported = reader.read_u16be().value();
    return Done{};
}

}  // namespace

Status decode_im_record(std::uint16_t index, std::span<const std::uint8_t> record,
                        Identification& into) {
    ByteReader reader(record);
    switch (index) {
        case record_index::kIm0:
            return decode_im0(reader, into);
        case record_index::kIm1:
            // Two texts share this body, so the size checked is their sum and both reads below are
            // covered.
            if (auto header = read_block_header(reader, block_type::kIm1,
                                                im_size::kTagFunction + im_size::kTagLocation);
                !header) {
                return header;
            }
            into.tag_function = text_of(reader.read_bytes(im_size::kTagFunction).value());
            into.tag_location = text_of(reader.read_bytes(im_size::kTagLocation).value());
            return Done{};
        case record_index::kIm2:
            if (auto header =
                    read_block_header(reader, block_type::kIm2, im_size::kInstallationDate);
                !header) {
                return header;
            }
            into.installation_date = text_of(reader.read_bytes(im_size::kInstallationDate).value());
            return Done{};
        case record_index::kIm3:
            if (auto header = read_block_header(reader, block_type::kIm3, im_size::kDescriptor);
                !header) {
                return header;
            }
            into.descriptor = text_of(reader.read_bytes(im_size::kDescriptor).value());
            return Done{};
        default:
            return Error{"Not an I&M record index"};
    }
}

}  // namespace duduvavi
