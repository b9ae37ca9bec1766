#pragma once

#include <cstdint>
#include <optional>
#include <span>

#include "dcp.h"

namespace duduvavi {

// The station announcing itself in a DCP Hello (FrameID 0xFEFC, service Hello, request, to the
// Hello multicast address): its name and IP parameters; a Hello carries no family. Nothing for
// any other frame, or for a Hello whose blocks are malformed.
[[nodiscard]] std::optional<Device> parse_hello_frame(std::span<const std::uint8_t> frame);

}  // namespace duduvavi
