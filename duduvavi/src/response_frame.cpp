/*
 * Takes a raw frame through size, EtherType, DCP parsing and service type, and gives nothing at
 * the first stage that fails. Whether a parsed response belongs to a certain request is a separate
 * question, asked afterwards.
 */
#include "response_frame.h"

#include "protocol.h"

namespace duduvavi {

std::optional<ResponseFrame> parse_response_frame(std::span<const std::uint8_t> frame,
                                                  bool not_supported_too) {
    if (frame.size() < protocol::kEthernetHeaderSize + protocol::kDcpHeaderSize) {
        return std::nullopt;
    }
    auto header = ethernet_header(frame);
    if (!header || header->ether_type != protocol::kEtherType) {
        return std::nullopt;
    }
    // The size check above keeps this offset inside the frame.
    auto packet = DCPPacket::parse(frame.subspan(protocol::kEthernetHeaderSize));
    if (!packet) {
        return std::nullopt;
    }
    bool response = packet->service_type == protocol::service_type::kResponse ||
                    (not_supported_too &&
                     packet->service_type == protocol::service_type::kResponseNotSupported);
    if (!response) {
        return std::nullopt;
    }
    return ResponseFrame{*header, std::move(*packet)};
}

bool is_not_supported(const ResponseFrame& response) {
    return response.packet.service_type == protocol::service_type::kResponseNotSupported;
}

bool is_answer_of(const ResponseFrame& response, const ExpectedPeer& peer) {
    // Both must match: the right station with an older Xid is a late answer to an earlier request.
    return response.header.source == peer.mac && response.packet.xid == peer.xid;
}

}  // namespace duduvavi
