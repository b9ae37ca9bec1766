/*
 * Maps a pointer position to the edge or corner it would resize, and that edge to a cursor name.
 * Neither function keeps state. A point is first checked against the window, then against the
 * bands, and corners are tried before plain sides.
 */
#include "resize_border.h"

namespace qlr {

std::optional<ResizeEdge> resize_edge_at(int x, int y, int width, int height) {
    if (x < 0 || y < 0 || x >= width || y >= height) {
        return std::nullopt;
    }
    const bool left = x < resize_border_width;
    const bool right = x >= width - resize_border_width;
    const bool top = y < resize_border_width;
    const bool bottom = y >= height - resize_border_width;
    if (!left && !right && !top && !bottom) {
        return std::nullopt;
    }
    const bool near_left = x < resize_corner_length;
    const bool near_right = x >= width - resize_corner_length;
    const bool near_top = y < resize_corner_length;
    const bool near_bottom = y >= height - resize_corner_length;
    // In an 800 by 600 window, (10, 2) lies in the top band and within 16 of the left side, so it
    // is north_west; (20, 2) is north, and (10, 10) lies in no band.
    if ((top && near_left) || (left && near_top)) {
        return ResizeEdge::north_west;
    }
    if ((top && near_right) || (right && near_top)) {
        return ResizeEdge::north_east;
    }
    if ((bottom && near_left) || (left && near_bottom)) {
        return ResizeEdge::south_west;
    }
    if ((bottom && near_right) || (right && near_bottom)) {
        return ResizeEdge::south_east;
    }
    if (top) {
        return ResizeEdge::north;
    }
    if (bottom) {
        return ResizeEdge::south;
    }
    // Only the left or right band is possible here.
    return left ? ResizeEdge::west : ResizeEdge::east;
}

std::string_view resize_cursor_name(ResizeEdge edge) {
    switch (edge) {
        case ResizeEdge::north_west:
            return "nw-resize";
        case ResizeEdge::north:
            return "n-resize";
        case ResizeEdge::north_east:
            return "ne-resize";
        case ResizeEdge::west:
            return "w-resize";
        case ResizeEdge::east:
            return "e-resize";
        case ResizeEdge::south_west:
            return "sw-resize";
        case ResizeEdge::south:
            return "s-resize";
        case ResizeEdge::south_east:
            return "se-resize";
    }
    // Reached only for a value outside the enumerators.
    return "default";
}

}  // namespace qlr
