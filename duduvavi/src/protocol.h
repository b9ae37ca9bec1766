#pragma once

// The PROFINET DCP numbers this engine writes or reads, in one place.

#include <array>
#include <cstddef>
#include <cstdint>

namespace duduvavi::protocol {

inline constexpr std::uint16_t kEtherType = 0x8892;
inline constexpr std::size_t kEthernetHeaderSize = 14;
inline constexpr std::size_t kDcpHeaderSize = 12;
inline constexpr std::size_t kBlockHeaderSize = 4;
inline constexpr std::size_t kMaxFieldLength = 0xFFFF;
inline constexpr std::size_t kMacSize = 6;

inline constexpr const char* kIdentifyMulticast = "01:0e:cf:00:00:00";

namespace frame_id {
inline constexpr std::uint16_t kSet = 0xFEFD;
inline constexpr std::uint16_t kIdentifyRequest = 0xFEFE;
}  // namespace frame_id

namespace service_id {
inline constexpr std::uint8_t kSet = 4;
inline constexpr std::uint8_t kIdentify = 5;
}  // namespace service_id

namespace service_type {
inline constexpr std::uint8_t kRequest = 0;
inline constexpr std::uint8_t kResponse = 1;
}  // namespace service_type

namespace response_delay {
inline constexpr std::uint16_t kIdentify = 0x0080;
inline constexpr std::uint16_t kSet = 7;
}  // namespace response_delay

namespace option {
inline constexpr std::uint8_t kIp = 1;
inline constexpr std::uint8_t kDeviceProperties = 2;
inline constexpr std::uint8_t kControl = 5;
inline constexpr std::uint8_t kAll = 0xFF;
}  // namespace option

namespace suboption {
inline constexpr std::uint8_t kIpParameter = 2;
inline constexpr std::uint8_t kTypeOfStation = 1;
inline constexpr std::uint8_t kNameOfStation = 2;
inline constexpr std::uint8_t kAll = 0xFF;
}  // namespace suboption

// BlockQualifier of every Set block: keep the value permanently.
inline constexpr std::array<std::uint8_t, 2> kBlockQualifierPermanent = {0x00, 0x01};

}  // namespace duduvavi::protocol
