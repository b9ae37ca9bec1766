/*
 * Builds and sends a Dcphandler's requests. send_request wraps one option and its value in a
 * block; send_frame puts the DCP header and then the Ethernet header around it and hands the frame
 * to the sender. A block, packet or address that cannot be converted returns an error before
 * anything is sent.
 */
#include "dcp.h"

#include "dcpblockrequest.h"
#include "dcppaket.h"
#include "ethernet_frame.h"
#include "protocol.h"
#include "utils.h"

namespace duduvavi {

Dcphandler::Dcphandler(std::string own_mac, std::unique_ptr<FrameSender> sender,
                       std::unique_ptr<FrameReceiver> receiver, std::uint32_t xid)
    : own_mac_(std::move(own_mac)),
      sender_(std::move(sender)),
      receiver_(std::move(receiver)),
      xid_(xid) {}

Status Dcphandler::send_request(std::string destination, std::uint16_t frame_id,
                                std::uint8_t service_id, std::uint8_t option,
                                std::uint8_t suboption,
                                std::optional<std::vector<std::uint8_t>> payload,
                                std::uint16_t response_delay) {
    // An absent payload becomes an empty one, so the block still goes out, as a bare header with
    // length 0.
    DCPBlockRequest block{option, suboption,
                          std::move(payload).value_or(std::vector<std::uint8_t>{})};
    auto compiled = block.compile();
    if (!compiled) {
        return Error{"The request block is too long to send"};
    }
    return send_frame(destination, *compiled, frame_id, service_id, response_delay);
}

Status Dcphandler::send_frame(std::string_view destination,
                              const std::vector<std::uint8_t>& dcp_data, std::uint16_t frame_id,
                              std::uint8_t service_id, std::uint16_t response_delay) {
    // control_request builds its ExpectedPeer from the same request_xid(), so the two must stay
    // equal for answers to be matched.
    DCPPacket packet{.frame_id = frame_id,
                     .service_id = service_id,
                     .service_type = protocol::service_type::kRequest,
                     .xid = request_xid(),
                     .response_delay = response_delay,
                     .dcp_data_length = static_cast<std::uint32_t>(dcp_data.size()),
                     .payload = dcp_data};
    auto pdu = packet.compile();
    if (!pdu) {
        return Error{"The request is too long to send"};
    }
    auto source = mac_address(own_mac_);
    if (!source) {
        return Error{"Invalid MAC address " + own_mac_};
    }
    // control_request dereferences mac_address(mac) unchecked once the send has succeeded, so a
    // destination that does not convert must keep failing here.
    auto target = mac_address(destination);
    if (!target) {
        return Error{"Invalid MAC address " + std::string(destination)};
    }
    return sender_->send(ethernet_frame(*target, *source, *pdu));
}

}  // namespace duduvavi
