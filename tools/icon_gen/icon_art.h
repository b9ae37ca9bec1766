#pragma once

#include <cstdint>
#include <vector>

namespace qlr {

// The application icon at size × size pixels: RGBA rows, not premultiplied.
std::vector<std::uint8_t> draw_icon(int size);

}  // namespace qlr
