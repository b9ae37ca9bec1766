/*
 * Draws the icon by testing sample points against shapes defined in unit coordinates, so one
 * description serves every size. For each pixel, draw_icon asks colour_at for the colour at a grid
 * of points, and colour_at layers the tail, ring and rounded square. The hits are then averaged
 * into a colour, and their share of the samples becomes the alpha.
 */
#include "icon_art.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

namespace qlr {
namespace {

struct Colour {
    double r, g, b;
};

constexpr Colour navy{18, 57, 95};
constexpr Colour white{255, 255, 255};
constexpr Colour orange{242, 140, 40};

// Shapes in unit coordinates (0..1 across the icon).
bool in_rounded_square(double x, double y) {
    constexpr double inset = 0.04;
    constexpr double radius = 0.2;
    // dx and dy measure how far the point lies beyond the inner square where corners begin. At
    // (0.05, 0.05) both are 0.19, and 0.0722 exceeds 0.04, so the corner is cut.
    double dx = std::max({inset + radius - x, 0.0, x - (1 - inset - radius)});
    double dy = std::max({inset + radius - y, 0.0, y - (1 - inset - radius)});
    return x >= inset && x <= 1 - inset && y >= inset && y <= 1 - inset &&
           dx * dx + dy * dy <= radius * radius;
}

bool in_ring(double x, double y) {
    double d = std::hypot(x - 0.5, y - 0.47);
    return d >= 0.19 && d <= 0.29;
}

bool in_tail(double x, double y) {
    constexpr double ax = 0.56, ay = 0.56, bx = 0.77, by = 0.79, half_width = 0.055;
    double vx = bx - ax, vy = by - ay;
    // Position of the nearest point on the segment; clamping it to 0..1 gives the tail round ends.
    double t = std::clamp(((x - ax) * vx + (y - ay) * vy) / (vx * vx + vy * vy), 0.0, 1.0);
    return std::hypot(x - (ax + t * vx), y - (ay + t * vy)) <= half_width;
}

std::optional<Colour> colour_at(double x, double y) {
    // Tested first so that the tail covers the ring where they overlap.
    if (in_tail(x, y)) {
        return orange;
    }
    if (!in_rounded_square(x, y)) {
        return std::nullopt;
    }
    return in_ring(x, y) ? white : navy;
}

std::uint8_t to_byte(double value) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(value, 0.0, 255.0)));
}

}  // namespace

std::vector<std::uint8_t> draw_icon(int size) {
    constexpr int samples = 4;  // per axis, for smooth edges
    std::vector<std::uint8_t> rgba;
    rgba.reserve(static_cast<std::size_t>(size * size * 4));
    for (int py = 0; py < size; ++py) {
        for (int px = 0; px < size; ++px) {
            std::array<double, 4> sum{};  // premultiplied r, g, b and coverage
            for (int sy = 0; sy < samples; ++sy) {
                for (int sx = 0; sx < samples; ++sx) {
                    // Samples sit at the centres of their subcells: 0.125, 0.375, 0.625 and 0.875
                    // of a pixel.
                    double x = (px + (sx + 0.5) / samples) / size;
                    double y = (py + (sy + 0.5) / samples) / size;
                    if (auto c = colour_at(x, y)) {
                        sum[0] += c->r;
                        sum[1] += c->g;
                        sum[2] += c->b;
                        sum[3] += 1;
                    }
                }
            }
            // With 8 of 16 samples hit, coverage is 0.5 and alpha rounds from 127.5 to 128.
            double coverage = sum[3] / (samples * samples);
            // Dividing by hits rather than all samples keeps edge colours undarkened; the 1 avoids
            // 0/0 in empty pixels.
            double weight = sum[3] > 0 ? sum[3] : 1;
            rgba.push_back(to_byte(sum[0] / weight));
            rgba.push_back(to_byte(sum[1] / weight));
            rgba.push_back(to_byte(sum[2] / weight));
            rgba.push_back(to_byte(coverage * 255));
        }
    }
    return rgba;
}

}  // namespace qlr
