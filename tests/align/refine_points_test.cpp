// Sharpening matched positions on grey pictures whose right side is the left one moved by a known
// fraction of a pixel: rough pairs come out at the true move, pairs with nothing to go by stay.
#include "align/refine_points.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>

namespace orv {
namespace {

// A smooth texture with details in every direction, so that a patch has one best place.
double Texture(double x, double y) {
    return 128 + 45 * std::sin(0.37 * x + 0.21 * y) + 40 * std::sin(0.29 * y - 0.13 * x) +
           30 * std::sin(0.035 * x + 0.43 * y + 0.0002 * x * y);
}

HDIB Grey(int width, int height, const std::function<double(double, double)>& value) {
    HDIB grey = DibCreate(width, height, 8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            DibRow(grey, y)[x] = uint8_t(std::clamp(std::lround(value(x, y)), 0L, 255L));
    return grey;
}

struct Move {
    double dx, dy;  // where a detail of the left picture is in the right one, in full-size pixels
    double scale;   // grey pixels per full-size pixel
    int reach;
};

void PrintTo(const Move& m, std::ostream* out) {
    *out << "move " << m.dx << "," << m.dy << " scale " << m.scale << " reach " << m.reach;
}

class RefineTest : public ::testing::TestWithParam<Move> {};

TEST_P(RefineTest, RoughPairsComeOutAtTheTrueMove) {
    const Move m = GetParam();
    const int W = 800, H = 600;
    const int w = int(W * m.scale), h = int(H * m.scale);
    // The details are as fine in the grey copies whatever their scale, as in working copies.
    const HDIB left = Grey(w, h, Texture);
    const HDIB right = Grey(w, h, [&](double x, double y) { return Texture(x - m.dx * m.scale, y - m.dy * m.scale); });
    std::vector<ControlPoint> points;
    int i = 0;
    for (double y = -100; y <= 100; y += 50)
        for (double x = -150; x <= 150; x += 50, ++i) {
            // Off by up to most of the reach, and not on whole pixels.
            const double off = std::max(0.0, m.reach - 1.6) / m.scale;
            const double ex = (i % 3 - 1) * off + 0.3, ey = ((i / 3) % 3 - 1) * off - 0.2;
            points.push_back({false, x + 0.4, y - 0.3, x + m.dx + ex, y + m.dy + ey});
        }
    RefineControlPoints(left, right, m.scale, m.reach, W, H, points);
    for (const ControlPoint& p : points) {
        EXPECT_NEAR(p.X - p.x, m.dx, 0.05 / m.scale) << p.x << "," << p.y;
        EXPECT_NEAR(p.Y - p.y, m.dy, 0.05 / m.scale) << p.x << "," << p.y;
    }
}

INSTANTIATE_TEST_SUITE_P(Moves, RefineTest,
                         ::testing::Values(Move{3.3, 0.4, 1, 3}, Move{-7.75, -1.6, 1, 2}, Move{0, 0.5, 1, 2},
                                           Move{12.6, 2.3, 0.5, 2}, Move{-4.2, -0.7, 0.25, 3}));

TEST(RefinePoints, PairsWithNothingToGoByKeepTheirPositions) {
    const int W = 200, H = 100;
    const HDIB textured = Grey(W, H, Texture);
    const HDIB flat = Grey(W, H, [](double, double) { return 90.0; });
    const HDIB noise = Grey(W, H, [](double x, double y) { return double((int(x) * 7919 + int(y) * 104729) % 251); });
    const std::vector<ControlPoint> start = {
        {false, 0.3, 0.2, 4.1, 1.7},      // the right image flat or unrelated
        {false, -97.0, 0.0, -95.0, 0.5},  // the left patch over the edge
        {false, 90.0, 0.0, 96.5, 0.5},    // the right search over the edge
    };
    for (const HDIB* right : {&flat, &noise}) {
        std::vector<ControlPoint> points = {start[0]};
        RefineControlPoints(textured, *right, 1, 3, W, H, points);
        EXPECT_EQ(points[0].X, start[0].X);
        EXPECT_EQ(points[0].Y, start[0].Y);
    }
    std::vector<ControlPoint> points = start;
    RefineControlPoints(flat, textured, 1, 3, W, H, points);  // a flat left patch
    points.erase(points.begin());
    RefineControlPoints(textured, textured, 1, 3, W, H, points);
    for (size_t i = 0; i < points.size(); ++i) {
        EXPECT_EQ(points[i].x, start[i + 1].x);
        EXPECT_EQ(points[i].X, start[i + 1].X);
        EXPECT_EQ(points[i].Y, start[i + 1].Y);
    }
}

}  // namespace
}  // namespace orv
