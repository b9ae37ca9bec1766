#include "resize_border.h"

#include <gtest/gtest.h>

#include <optional>

namespace qlr {
namespace {

struct Case {
    int x;
    int y;
    std::optional<ResizeEdge> edge;
};

TEST(ResizeBorder, FindsTheEdgeOrCornerUnderThePoint) {
    using enum ResizeEdge;
    constexpr int width = 1200;
    constexpr int height = 800;
    const Case cases[] = {
        {0, 0, north_west},
        {15, 0, north_west},
        {0, 15, north_west},
        {16, 0, north},
        {600, 4, north},
        {600, 5, std::nullopt},
        {1199, 0, north_east},
        {1184, 2, north_east},
        {1183, 2, north},
        {1199, 15, north_east},
        {1199, 16, east},
        {1195, 400, east},
        {1194, 400, std::nullopt},
        {0, 400, west},
        {4, 400, west},
        {5, 400, std::nullopt},
        {0, 799, south_west},
        {15, 795, south_west},
        {0, 784, south_west},
        {600, 795, south},
        {600, 794, std::nullopt},
        {1199, 799, south_east},
        {1184, 799, south_east},
        {1199, 784, south_east},
        {600, 400, std::nullopt},
        {-1, 400, std::nullopt},
        {1200, 400, std::nullopt},
        {600, 800, std::nullopt},
    };
    for (const auto& [x, y, edge] : cases) {
        EXPECT_EQ(resize_edge_at(x, y, width, height), edge) << x << ", " << y;
    }
}

}  // namespace
}  // namespace qlr
