// Estimating a pair's alignment from control points: the horizontal offset rules, the rejection of
// stray points, and the recovery of a known rotation, size and shift from synthetic points.
#include "align/estimate_alignment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace orv {
namespace {

// Accepted points with these disparities (X - x) and no vertical difference, at height y.
std::vector<ControlPoint> WithDisparities(const std::vector<double>& d, double y = 0) {
    std::vector<ControlPoint> points;
    for (size_t i = 0; i < d.size(); ++i) points.push_back({false, double(i), y, double(i) + d[i], y});
    return points;
}

TEST(HorizontalOffset, TheWindowRulesForParallelAndCrossedPairs) {
    struct Case {
        std::vector<double> d;
        int W, inputType, windowMode, deviation, farSpacing;
        double offset;
        int range;
    };
    const Case cases[] = {
        {{10, 12, 30}, 1000, 0, 0, 0, 0, 10, 20},   // the nearest points at the window
        {{10, 12, 30}, 1000, 1, 0, 0, 0, 30, 20},   // crossed: the other end
        {{10, 12, 30}, 1000, 0, 2, 0, 0, 0, 20},    // no adjustment
        {{-5, 20, 60}, 1000, 0, 1, 0, 0, 20, 65},   // a range beyond W / 25 = 40: B - 40
        {{-5, 20, 30}, 1000, 0, 1, 0, 0, -5, 35},   // within it: A
        {{-5, 20, 60}, 1000, 1, 1, 0, 0, 35, 65},   // crossed: A + 40
        {{-5, 20, 60}, 1000, 0, 3, 25, 0, 35, 65},  // a deviation of 2.5 % of 1000: B - 25
        {{-5, 20, 60}, 1000, 1, 4, 0, 12, 7, 65},   // far points 12 pixels apart: A + 12
        {{-5.5, 20, 60.75}, 1000, 0, 0, 0, 0, -5, 66},  // the offset is truncated toward zero
    };
    for (const Case& c : cases) {
        AutoAlignSettings s;
        s.inputType = c.inputType;
        s.windowMode = c.windowMode;
        s.deviation = c.deviation;
        s.farSpacing = c.farSpacing;
        int range = -1;
        double error = -1;
        EXPECT_EQ(HorizontalOffset(WithDisparities(c.d), c.W, 800, s, &range, &error), c.offset)
            << "mode " << c.windowMode << " input " << c.inputType << " first " << c.d[0];
        EXPECT_EQ(range, c.range);
        EXPECT_EQ(error, 0);
    }
}

TEST(HorizontalOffset, OverFiftyPointsTheEndsAreMeansThatSkipTheExtremes) {
    std::vector<double> d(60, 30.0);
    d[0] = -100;                          // the extreme near point
    for (int i = 1; i <= 5; ++i) d[size_t(i)] = i;  // A = 3
    d[59] = 500;                          // the extreme far point
    for (int i = 54; i <= 58; ++i) d[size_t(i)] = 100 + i;  // B = 156
    AutoAlignSettings s;
    s.windowMode = 0;
    int range = 0;
    EXPECT_EQ(HorizontalOffset(WithDisparities(d), 1000, 800, s, &range, nullptr), 3);
    EXPECT_EQ(range, 153);
    s.windowMode = 4;  // the extremes themselves
    s.farSpacing = 0;
    EXPECT_EQ(HorizontalOffset(WithDisparities(d), 1000, 800, s, &range, nullptr), 500);
    EXPECT_EQ(range, 600);
}

TEST(HorizontalOffset, DecidedFromThePointsTheUpperGroupNearestATellsTheFarEnd) {
    AutoAlignSettings s;
    s.inputType = 2;
    // Rows below the middle (y > H / 4) at disparities near A = 0; rows above it spread to B = 40.
    std::vector<ControlPoint> points = WithDisparities({0, 1, 2}, 300);
    for (const ControlPoint& p : WithDisparities({20, 30, 40}, -300)) points.push_back(p);
    EXPECT_EQ(HorizontalOffset(points, 1000, 800, s, nullptr, nullptr), 0);
    for (ControlPoint& p : points) p.y = p.Y = -p.y;  // the other way up
    EXPECT_EQ(HorizontalOffset(points, 1000, 800, s, nullptr, nullptr), 40);
    // No point in the upper quarter: more points near A than near B gives A.
    EXPECT_EQ(HorizontalOffset(WithDisparities({0, 1, 2, 40}), 1000, 800, s, nullptr, nullptr), 0);
    EXPECT_EQ(HorizontalOffset(WithDisparities({0, 38, 39, 40}), 1000, 800, s, nullptr, nullptr), 40);
}

TEST(InitialRejection, KeepsTheCrowdOfDisparitiesAndVerticalDifferences) {
    // 1000 x 800: bins of 100 and 40 pixels. Most points have a disparity near 250 and a small
    // vertical difference; two stray ones do not.
    std::vector<ControlPoint> points;
    for (int i = 0; i < 30; ++i) points.push_back({true, 0, 0, 200.0 + 5 * i, double(i % 7)});
    points.push_back({false, 0, 0, -400, 0});  // disparity bin -4: far from bins 2..3
    points.push_back({false, 0, 0, 250, 200});  // vertical bin 5
    InitialRejection(points, 1000, 800);
    for (int i = 0; i < 30; ++i) EXPECT_FALSE(points[size_t(i)].rejected) << i;
    EXPECT_TRUE(points[30].rejected);
    EXPECT_TRUE(points[31].rejected);
    // A picture narrower than ten pixels still has bins.
    std::vector<ControlPoint> tiny = {{false, 0, 0, 3, 1}, {false, 1, 1, 4, 2}};
    InitialRejection(tiny, 5, 8);
    EXPECT_FALSE(tiny[0].rejected);
}

TEST(WorkingSize, ByTryAndPrecision) {
    EXPECT_EQ(WorkingSizeFor({.attempt = 0, .quickLevel = 2}, false).longerSide, 500);
    EXPECT_EQ(WorkingSizeFor({.attempt = 2}, false).longerSide, 700);
    EXPECT_EQ(WorkingSizeFor({.attempt = 3}, true).ratio, 0.8);
    EXPECT_EQ(WorkingSizeFor({.attempt = 6}, false).longerSide, 1600);
    EXPECT_EQ(WorkingDimensions(4000, 3000, 600), std::pair(600, 450));
    EXPECT_EQ(WorkingDimensions(2000, 3001, 600), std::pair(399, 600));
    EXPECT_FLOAT_EQ(WorkingFactor(4000, 3000, 600), 4000.0f / 600.0f);
}

// Points spread over a 1200 x 900 picture; the right side turned by `rotation` tenths of a degree,
// scaled by (1000 + size) / 1000, lowered by `shift` pixels and given disparities from 5 to 80 pixels,
// with one point in ten a stray match far off vertically.
std::vector<ControlPoint> Synthetic(int rotation, int size, double shift, uint32_t seed) {
    uint32_t state = seed;
    auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return double(state >> 8) / double(1u << 24);
    };
    const double a = rotation * std::numbers::pi / 1800, k = (1000 + size) / 1000.0;
    std::vector<ControlPoint> points;
    for (int i = 0; i < 200; ++i) {
        const double x = (next() - 0.5) * 1100, y = (next() - 0.5) * 820;
        const double disparity = 5 + 75 * next();
        double X = k * (x * std::cos(a) - y * std::sin(a)) + disparity;
        double Y = k * (y * std::cos(a) + x * std::sin(a)) + shift;
        if (i % 10 == 9) Y += (i % 20 == 9 ? 1 : -1) * (100 + 200 * next());
        points.push_back({false, x, y, X, Y});
    }
    return points;
}

TEST(EstimateAlignment, RecoversAKnownRotationSizeAndShift) {
    for (const auto& [rotation, size, shift] : {std::tuple{30, 20, 7.5}, std::tuple{-45, -15, -12.0}}) {
        std::vector<ControlPoint> points = Synthetic(rotation, size, shift, 7u + uint32_t(rotation + 100));
        InitialRejection(points, 1200, 900);
        AutoAlignSettings s;
        s.windowMode = 0;
        const AlignmentEstimate e = EstimateAlignment(points, 1200, 900, s, AlignmentRun{});
        // Turning the left side by a and the right one by b = a - rho levels them: rho = rotation.
        EXPECT_NEAR(e.rotation, rotation, 2) << rotation;
        EXPECT_NEAR(e.size, size, 2) << rotation;
        // The shift is measured between the turned pictures, where the disparities lean with the turn:
        // within a pixel or two of the one made.
        EXPECT_NEAR(e.verticalShift, shift, 2.0) << rotation;
        EXPECT_LT(e.meanVerticalError, 1.0);
        EXPECT_GE(e.matchedCount, 170);  // the twenty strays are out
        EXPECT_LE(e.matchedCount, 180);
        // The nearest points (disparity 5 and a little more) sit at the window.
        EXPECT_GE(e.horizontalOffset, 4);
        EXPECT_LE(e.horizontalOffset, 10);

        const AlignmentValues v = EstimateToValues(e, s, AlignmentRun{}, 1200, 900);
        // The warps' turns are a little short of the tenths they are given: a tenth more may fit better.
        EXPECT_NEAR(v.left.rotation - v.right.rotation, e.rotation, 1);
        EXPECT_NEAR(v.offsetY, -e.verticalShift, 1.0);  // to the nearest pixel, with the size steps' drop
    }
}

// Exact results for fixed point sets: any change to the estimator's rules shows here first.
TEST(EstimateAlignment, GoldenResultsForFixedSeeds) {
    struct Case {
        int rotation, size;
        double shift;
        uint32_t seed;
        int leftRotation, rightRotation, leftSize, rightSize, leftPerspectiveV, rightPerspectiveV, leftPerspectiveH,
            rightPerspectiveH, offsetX, offsetY, matched;
    };
    const Case cases[] = {
        {0, 0, 0.0, 1u, 0, 0, 0, 0, 3, 3, -3, -2, 31, 0, 180},
        {12, -8, 3.3, 2u, 7, -6, -4, 3, 0, -1, 2, 1, 29, -3, 180},
        {-25, 14, -9.6, 3u, -13, 12, 6, -8, 1, 0, 3, 2, 30, 9, 180},
    };
    for (const Case& c : cases) {
        std::vector<ControlPoint> points = Synthetic(c.rotation, c.size, c.shift, c.seed);
        InitialRejection(points, 1200, 900);
        AutoAlignSettings s;
        const AlignmentEstimate e = EstimateAlignment(points, 1200, 900, s, AlignmentRun{});
        const AlignmentValues v = EstimateToValues(e, s, AlignmentRun{}, 1200, 900);
        const Case got{c.rotation, c.size, c.shift, c.seed, v.left.rotation, v.right.rotation, v.left.size,
                       v.right.size, v.left.perspectiveV, v.right.perspectiveV, v.left.perspectiveH,
                       v.right.perspectiveH, v.offsetX, v.offsetY, e.matchedCount};
        EXPECT_EQ(std::tie(got.leftRotation, got.rightRotation, got.leftSize, got.rightSize, got.leftPerspectiveV,
                           got.rightPerspectiveV, got.leftPerspectiveH, got.rightPerspectiveH, got.offsetX,
                           got.offsetY, got.matched),
                  std::tie(c.leftRotation, c.rightRotation, c.leftSize, c.rightSize, c.leftPerspectiveV,
                           c.rightPerspectiveV, c.leftPerspectiveH, c.rightPerspectiveH, c.offsetX, c.offsetY,
                           c.matched))
            << "seed " << c.seed << ": {" << got.leftRotation << ", " << got.rightRotation << ", " << got.leftSize
            << ", " << got.rightSize << ", " << got.leftPerspectiveV << ", " << got.rightPerspectiveV << ", "
            << got.leftPerspectiveH << ", " << got.rightPerspectiveH << ", " << got.offsetX << ", " << got.offsetY
            << ", " << got.matched << "}";
    }
}

TEST(EstimateAlignment, OffsetsOnlyInAQuickRunAndEverythingToTheRightInASeries) {
    std::vector<ControlPoint> shifted = Synthetic(0, 0, 5, 3);
    InitialRejection(shifted, 1200, 900);
    AutoAlignSettings s;
    const AlignmentEstimate quick = EstimateAlignment(shifted, 1200, 900, s, {.attempt = 0});
    EXPECT_EQ(quick.rotation, 0);
    EXPECT_EQ(quick.size, 0);
    EXPECT_EQ(quick.perspectiveVLeft, 0);
    EXPECT_NEAR(quick.verticalShift, 5, 0.5);

    std::vector<ControlPoint> points = Synthetic(20, 10, 5, 3);
    InitialRejection(points, 1200, 900);

    const AlignmentRun series{.attempt = 1, .referenceMode = true};
    const AlignmentEstimate e = EstimateAlignment(points, 1200, 900, s, series);
    EXPECT_EQ(e.perspectiveHLeft, 0);
    EXPECT_EQ(e.perspectiveHRight, 0);
    EXPECT_EQ(e.perspectiveVLeft, 0);
    const AlignmentValues v = EstimateToValues(e, s, series, 1200, 900);
    EXPECT_EQ(v.left.rotation, 0);
    EXPECT_EQ(v.left.size, 0);
    EXPECT_EQ(v.right.rotation, -e.rotation);
    EXPECT_NEAR(v.right.rotation, -20, 2);
}

TEST(EstimateToValues, SharesTheDifferencesAndRoundsTheShift) {
    AlignmentEstimate e;
    e.rotation = 7;
    e.size = -4;
    e.perspectiveVLeft = 3;
    e.perspectiveHRight = -2;
    e.horizontalOffset = 12.9;
    // 1000 rows sized by -2 and +2 tenths keep their middles within 0.03 row.
    for (const auto& [shift, offsetY] : {std::pair{4.96, -5}, std::pair{4.4, -4}, std::pair{-2.6, 3}}) {
        e.verticalShift = shift;
        const AlignmentValues v = EstimateToValues(e, AutoAlignSettings{}, AlignmentRun{}, 1000, 1000);
        EXPECT_EQ(v.offsetY, offsetY) << shift;
        EXPECT_EQ(v.offsetX, 12);
        EXPECT_EQ(v.left.rotation, 4);  // 7 - 7 / 2
        EXPECT_EQ(v.right.rotation, -3);
        EXPECT_EQ(v.left.size, -2);
        EXPECT_EQ(v.right.size, 2);
        EXPECT_EQ(v.left.perspectiveV, -3);
        EXPECT_EQ(v.right.perspectiveH, -2);
    }
    AutoAlignSettings barrel;
    barrel.barrelBefore = true;
    barrel.barrelAmount = 150;
    EXPECT_EQ(EstimateToValues(e, barrel, AlignmentRun{}, 1000, 1000).right.barrel, 150);

    // At 480 rows, +2 % drops the right picture's middle half a row and -2 % leaves the left one's: a
    // shift of 0.3 row becomes a whole one.
    e.size = -40;
    e.verticalShift = 0.3;
    const AlignmentValues grown = EstimateToValues(e, AutoAlignSettings{}, AlignmentRun{}, 640, 480);
    EXPECT_EQ(grown.right.size, 20);
    EXPECT_EQ(grown.offsetY, -1);
}

TEST(EstimateAlignment, NoAcceptedPointEndsTheRunWithNothingMatched) {
    // Every point lies more than the vertical limit away: the first rejection leaves none.
    std::vector<ControlPoint> points;
    for (int i = 0; i < 20; ++i) points.push_back({false, double(i * 10), 0, double(i * 10), i % 2 ? 60.0 : -60.0});
    const AlignmentEstimate e = EstimateAlignment(points, 1000, 800, AutoAlignSettings{}, AlignmentRun{});
    EXPECT_EQ(e.matchedCount, 0);
    EXPECT_EQ(e.rotation, 0);
    EXPECT_EQ(e.verticalShift, 0);
    EXPECT_EQ(EstimateAlignment({}, 1000, 800, AutoAlignSettings{}, AlignmentRun{}).matchedCount, 0);
}

TEST(PerspectiveTurn, NearlyTheIdentityAtZeroAndTurnsTheFarSideSmaller) {
    const PerspectiveTurn none(0, 1200, 900);
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, std::pair{500.0, -400.0}, std::pair{-333.3, 222.2}}) {
        const auto [tx, ty] = none.Map(x, y);
        EXPECT_NEAR(tx, x, 1.0 / 512);
        EXPECT_NEAR(ty, y, 1.0);
    }
    // Turned 5 degrees about the vertical axis: one side comes nearer and grows, the other shrinks.
    const PerspectiveTurn turn(50, 1200, 900);
    const double leftHeight = turn.Map(-500, 400).second - turn.Map(-500, -400).second;
    const double rightHeight = turn.Map(500, 400).second - turn.Map(500, -400).second;
    EXPECT_GT(std::abs(leftHeight - rightHeight), 10);
    // A picture a pixel wide has nothing to turn.
    EXPECT_EQ(PerspectiveTurn(50, 1, 1).Map(0.25, 0.5), std::pair(0.25, 0.5));
}

}  // namespace
}  // namespace orv
