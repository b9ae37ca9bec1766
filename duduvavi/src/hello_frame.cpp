/*
 * Recognises a DCP Hello by narrowing checks, from length through Ethernet header to DCP header,
 * and only then decodes its blocks into a Device.
 */
#include "hello_frame.h"

#include "dcppaket.h"
#include "device_blocks.h"
#include "ethernet_frame.h"
#include "protocol.h"

namespace duduvavi {

std::optional<Device> parse_hello_frame(std::span<const std::uint8_t> frame) {
    using namespace protocol;
    // The subspan below is undefined when its offset lies past the end of the frame, so the length
    // is settled first.
    if (frame.size() < kEthernetHeaderSize + kDcpHeaderSize) {
        return std::nullopt;
    }
    auto header = ethernet_header(frame);
    if (!header || header->ether_type != kEtherType || header->destination != kHelloMulticast) {
        return std::nullopt;
    }
    auto packet = DCPPacket::parse(frame.subspan(kEthernetHeaderSize));
    if (!packet || packet->frame_id != frame_id::kHello ||
        packet->service_id != service_id::kHello ||
        packet->service_type != service_type::kRequest) {
        return std::nullopt;
    }
    return decode_device(*header, *packet);
}

}  // namespace duduvavi
