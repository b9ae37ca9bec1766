#pragma once

// The numbers of PROFINET IO's Read Implicit (connectionless DCE/RPC over UDP, its NDR framing
// and the read blocks) and of the I&M records this engine reads, in one place.

#include <array>
#include <cstddef>
#include <cstdint>

namespace duduvavi::rpc {

// A UUID in the byte order of its text form (DEA00001-6C97-... gives DE A0 00 01 6C 97 ...).
using Uuid = std::array<std::uint8_t, 16>;

inline constexpr std::uint16_t kUdpPort = 34964;

inline constexpr std::size_t kHeaderSize = 80;
inline constexpr std::uint8_t kVersion = 4;
// The first byte of the data representation: integers little-endian (0x00: big-endian).
inline constexpr std::uint8_t kDrepLittleEndian = 0x10;
inline constexpr std::uint8_t kDrepByteOrderMask = 0xF0;
// "No hint" for the interface and activity hints.
inline constexpr std::uint16_t kNoHint = 0xFFFF;

namespace packet_type {
inline constexpr std::uint8_t kRequest = 0;
inline constexpr std::uint8_t kResponse = 2;
inline constexpr std::uint8_t kFault = 3;
inline constexpr std::uint8_t kReject = 6;
}  // namespace packet_type

namespace flags1 {
inline constexpr std::uint8_t kLastFragment = 0x02;
inline constexpr std::uint8_t kFragment = 0x04;
inline constexpr std::uint8_t kIdempotent = 0x20;
}  // namespace flags1

// The PNIO device interface and the object of a device, instance 1 (the device and vendor
// numbers are left zero: a device answers Read Implicit for any).
inline constexpr Uuid kDeviceInterface = {0xDE, 0xA0, 0x00, 0x01, 0x6C, 0x97, 0x11, 0xD1,
                                          0x82, 0x71, 0x00, 0xA0, 0x24, 0x42, 0xDF, 0x7D};
inline constexpr Uuid kDeviceObject = {0xDE, 0xA0, 0x00, 0x00, 0x6C, 0x97, 0x11, 0xD1,
                                       0x82, 0x71, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
inline constexpr std::uint32_t kInterfaceVersion = 1;
inline constexpr std::uint16_t kOpnumReadImplicit = 5;

// The NDR header before the blocks: args maximum (or PNIO status), args length, maximum count,
// offset, actual count.
inline constexpr std::size_t kNdrHeaderSize = 20;
inline constexpr std::size_t kPnioStatusSize = 4;

namespace block_type {
inline constexpr std::uint16_t kReadRequestHeader = 0x0009;
inline constexpr std::uint16_t kReadResponseHeader = 0x8009;
inline constexpr std::uint16_t kIm0 = 0x0020;
inline constexpr std::uint16_t kIm1 = 0x0021;
inline constexpr std::uint16_t kIm2 = 0x0022;
inline constexpr std::uint16_t kIm3 = 0x0023;
inline constexpr std::uint16_t kPdPortDataReal = 0x020F;
inline constexpr std::uint16_t kMultipleBlockHeader = 0x0400;
}  // namespace block_type

// Block type, block length, version high and low; the length counts from the version on.
inline constexpr std::size_t kBlockHeaderSize = 6;
inline constexpr std::size_t kBlockLengthExcluded = 4;
inline constexpr std::uint8_t kBlockVersionHigh = 1;
inline constexpr std::uint8_t kBlockVersionLow = 0;

// IODReadReqHeader and IODReadResHeader: both 64 bytes, block length 60.
inline constexpr std::uint16_t kReadHeaderBlockLength = 60;
inline constexpr std::size_t kReadHeaderSize = kReadHeaderBlockLength + kBlockLengthExcluded;
inline constexpr std::size_t kArUuidSize = 16;
inline constexpr std::size_t kReadRequestPadding = 8;
inline constexpr std::size_t kReadResponsePadding = 20;

// What a Read Implicit of I&M asks for: the device access point, up to 4096 bytes of record.
inline constexpr std::uint32_t kApi = 0;
inline constexpr std::uint16_t kSlot = 0;
inline constexpr std::uint16_t kSubslot = 1;
inline constexpr std::uint32_t kRecordDataLength = 4096;
inline constexpr std::uint32_t kArgsMaximum = kRecordDataLength + 2 * kReadHeaderSize;

namespace record_index {
inline constexpr std::uint16_t kIm0 = 0xAFF0;
inline constexpr std::uint16_t kIm1 = 0xAFF1;
inline constexpr std::uint16_t kIm2 = 0xAFF2;
inline constexpr std::uint16_t kIm3 = 0xAFF3;
// All port records of the device at once (read at the device access point), and one port's,
// read at that port's subslot.
inline constexpr std::uint16_t kPdRealData = 0xF841;
inline constexpr std::uint16_t kPdPortDataReal = 0x802A;
}  // namespace record_index

// The subslots of interface 0's ports: 0x8001 for port 1 up to 0x80FF.
inline constexpr std::uint16_t kFirstPortSubslot = 0x8001;
inline constexpr std::uint16_t kLastPortSubslot = 0x80FF;

// The fixed parts of PDPortDataReal (after the block header) and of a MultipleBlockHeader.
namespace port_size {
inline constexpr std::size_t kBlockAlignment = 4;
inline constexpr std::size_t kMultipleBlockBody = 2 + 4 + 2 + 2;  // padding, API, slot, subslot
inline constexpr std::size_t kMacAddress = 6;
inline constexpr std::size_t kLineDelay = 4;
inline constexpr std::size_t kBoundaries = 4 + 4;  // domain and multicast boundary
}  // namespace port_size

// I&M0's IM_Supported: bit n set means I&Mn is supported.
inline constexpr std::uint16_t kImSupportedBit1 = 0x0002;

// The fixed field sizes of the I&M records.
namespace im_size {
inline constexpr std::size_t kOrderId = 20;
inline constexpr std::size_t kSerialNumber = 16;
inline constexpr std::size_t kIm0Body = 54;  // after the block header
inline constexpr std::size_t kTagFunction = 32;
inline constexpr std::size_t kTagLocation = 22;
inline constexpr std::size_t kInstallationDate = 16;
inline constexpr std::size_t kDescriptor = 54;
}  // namespace im_size

}  // namespace duduvavi::rpc
