#pragma once

// What a device learned about its ports' neighbours, decoded from the record data of
// PDRealData (a MultipleBlockHeader per subslot) or of one port's PDPortDataReal.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "result.h"

namespace duduvavi {

// One neighbour a port sees. The texts are the record's bytes as sent.
struct PortPeer {
    std::string port_id;     // the peer's port name, "port-001"
    std::string chassis_id;  // the peer's station name
    std::array<std::uint8_t, 6> mac{};

    bool operator==(const PortPeer&) const = default;
};

// One port: its subslot, its own port name and its neighbours; the MAU type, link state and
// media type when the record goes on to give them.
struct PortData {
    std::uint16_t slot = 0;
    std::uint16_t subslot = 0;
    std::string port_id;
    std::vector<PortPeer> peers;
    std::optional<std::uint16_t> mau_type;
    std::optional<std::uint16_t> link_state;
    std::optional<std::uint32_t> media_type;

    bool operator==(const PortData&) const = default;
};

// Every PDPortDataReal block of the record, at its top level or inside MultipleBlockHeader
// blocks, in record order; other blocks are passed over.
[[nodiscard]] Result<std::vector<PortData>> decode_port_data(std::span<const std::uint8_t> record);

}  // namespace duduvavi
