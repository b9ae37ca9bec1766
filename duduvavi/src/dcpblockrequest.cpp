/*
 * Serialises one request block into the bytes that send_request passes to send_frame.
 */
#include "dcpblockrequest.h"

#include "byte_writer.h"
#include "protocol.h"

namespace duduvavi {

std::optional<std::vector<std::uint8_t>> DCPBlockRequest::compile() const {
    if (payload.size() > protocol::kMaxFieldLength) {
        return std::nullopt;
    }
    ByteWriter writer(protocol::kBlockHeaderSize + payload.size() + 1);
    writer.write_u8(option);
    writer.write_u8(suboption);
    writer.write_u16be(static_cast<std::uint16_t>(payload.size()));
    writer.write_bytes(payload);
    // The length field leaves the padding out: a 5-byte payload gives length 5 but 10 bytes in
    // all.
    if (payload.size() % 2 != 0) {
        writer.write_u8(0x00);
    }
    return std::move(writer).take();
}

}  // namespace duduvavi
