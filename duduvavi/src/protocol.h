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
// Where a device sends its Hello when it starts.
inline constexpr std::array<std::uint8_t, kMacSize> kHelloMulticast = {0x01, 0x0e, 0xcf,
                                                                       0x00, 0x00, 0x01};

namespace frame_id {
inline constexpr std::uint16_t kSet = 0xFEFD;
inline constexpr std::uint16_t kGet = 0xFEFD;  // Get and Set share the FrameID
inline constexpr std::uint16_t kIdentifyRequest = 0xFEFE;
inline constexpr std::uint16_t kHello = 0xFEFC;
}  // namespace frame_id

namespace service_id {
inline constexpr std::uint8_t kGet = 3;
inline constexpr std::uint8_t kSet = 4;
inline constexpr std::uint8_t kIdentify = 5;
inline constexpr std::uint8_t kHello = 6;
}  // namespace service_id

namespace service_type {
inline constexpr std::uint8_t kRequest = 0;
inline constexpr std::uint8_t kResponse = 1;
// A response saying that the device does not support the request.
inline constexpr std::uint8_t kResponseNotSupported = 5;
}  // namespace service_type

namespace response_delay {
inline constexpr std::uint16_t kIdentify = 0x0080;
inline constexpr std::uint16_t kSet = 7;
// Reserved in a unicast request: Get, Signal and the resets send zero.
inline constexpr std::uint16_t kUnicast = 0;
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
inline constexpr std::uint8_t kDeviceId = 3;
inline constexpr std::uint8_t kDeviceRole = 4;
inline constexpr std::uint8_t kDeviceOptions = 5;
inline constexpr std::uint8_t kDeviceInstance = 7;
inline constexpr std::uint8_t kSignal = 3;
inline constexpr std::uint8_t kFactoryReset = 5;
inline constexpr std::uint8_t kResetToFactory = 6;
inline constexpr std::uint8_t kAll = 0xFF;
}  // namespace suboption

// BlockInfo of the IP parameter block in an answer.
namespace ip_block_info {
inline constexpr std::uint16_t kSet = 0x0001;
inline constexpr std::uint16_t kSetByDhcp = 0x0002;
inline constexpr std::uint16_t kConflict = 0x0080;
}  // namespace ip_block_info

// Bits of the DeviceRole value.
namespace device_role {
inline constexpr std::uint8_t kIoDevice = 0x01;
inline constexpr std::uint8_t kIoController = 0x02;
inline constexpr std::uint8_t kIoMultidevice = 0x04;
inline constexpr std::uint8_t kPnSupervisor = 0x08;
}  // namespace device_role

// BlockError of a Control/Response block: the device does not know the suboption.
inline constexpr std::uint8_t kBlockErrorSuboptionUnsupported = 2;
// Where a Set answer's Control block holds its BlockError: option, suboption, length, option,
// suboption (the request's block), then the error.
inline constexpr std::size_t kControlBlockErrorOffset = 6;

// BlockQualifier of every Set block: keep the value permanently.
inline constexpr std::array<std::uint8_t, 2> kBlockQualifierPermanent = {0x00, 0x01};

// Signal block: BlockQualifier 0, SignalValue "flash once".
inline constexpr std::array<std::uint8_t, 4> kSignalFlashOnce = {0x00, 0x00, 0x01, 0x00};

// ResetToFactory block: BlockQualifier mode 2 (times two), the communication parameters.
inline constexpr std::array<std::uint8_t, 2> kResetCommunication = {0x00, 0x04};

// The older FactoryReset block: BlockQualifier 0.
inline constexpr std::array<std::uint8_t, 2> kFactoryResetQualifier = {0x00, 0x00};

// What a Get asks for, in this order.
inline constexpr std::array<std::array<std::uint8_t, 2>, 7> kDeviceDetailsRequest = {{
    {option::kIp, suboption::kIpParameter},
    {option::kDeviceProperties, suboption::kTypeOfStation},
    {option::kDeviceProperties, suboption::kNameOfStation},
    {option::kDeviceProperties, suboption::kDeviceId},
    {option::kDeviceProperties, suboption::kDeviceRole},
    {option::kDeviceProperties, suboption::kDeviceOptions},
    {option::kDeviceProperties, suboption::kDeviceInstance},
}};

}  // namespace duduvavi::protocol
