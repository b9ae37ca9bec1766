#pragma once

#include <optional>
#include <string_view>

namespace qlr {

// The undecorated window draws no frame of its own, so a thin band along its edges starts the
// window manager's resize instead of reaching the page.
enum class ResizeEdge {
    north_west,
    north,
    north_east,
    west,
    east,
    south_west,
    south,
    south_east,
};

// Width of the band along each edge, in window pixels.
inline constexpr int resize_border_width = 5;
// How far a corner reaches along the two edges it joins, so that corners are easy to catch.
inline constexpr int resize_corner_length = 16;

// The edge or corner whose band holds the point (x, y) of a width × height window, or nothing for
// a point inside the bands or outside the window.
std::optional<ResizeEdge> resize_edge_at(int x, int y, int width, int height);

// The pointer shape over that band (a name of the CSS cursor set).
std::string_view resize_cursor_name(ResizeEdge edge);

}  // namespace qlr
