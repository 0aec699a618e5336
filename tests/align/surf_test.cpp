#include "align/surf.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "align/control_points.h"
#include "image/parallel.h"

namespace orv {
namespace {

// A round blob of grey: Gaussian, `amplitude` grey levels above (or below) the ground.
struct Blob {
    double x, y, sigma, amplitude;
};

// A picture held by the test, drawn as a mid-grey ground with blobs on it.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> pixels;

    GreyImage View() const { return {pixels.data(), width, height, size_t(width)}; }
};

Picture Draw(int width, int height, const std::vector<Blob>& blobs) {
    std::vector<double> field(size_t(width) * size_t(height), 128.0);
    for (const Blob& b : blobs) {
        const double reach = 4 * b.sigma;
        const int x0 = std::max(0, int(std::floor(b.x - reach)));
        const int x1 = std::min(width - 1, int(std::ceil(b.x + reach)));
        const int y0 = std::max(0, int(std::floor(b.y - reach)));
        const int y1 = std::min(height - 1, int(std::ceil(b.y + reach)));
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                const double d2 = (x - b.x) * (x - b.x) + (y - b.y) * (y - b.y);
                field[size_t(y) * size_t(width) + size_t(x)] += b.amplitude * std::exp(-d2 / (2 * b.sigma * b.sigma));
            }
    }
    Picture p{width, height, std::vector<uint8_t>(field.size())};
    for (size_t i = 0; i < field.size(); ++i) p.pixels[i] = uint8_t(std::clamp(std::lround(field[i]), 0L, 255L));
    return p;
}

// Blobs of random place, size and contrast over [x0, x1) x [y0, y1): a texture that can be drawn again
// shifted or turned exactly, by moving the blobs' centres (each blob is round).
std::vector<Blob> Texture(int count, double x0, double y0, double x1, double y1, uint32_t seed) {
    std::mt19937 random(seed);
    const auto uniform = [&](double a, double b) { return a + (b - a) * (random() / 4294967296.0); };
    std::vector<Blob> blobs;
    for (int i = 0; i < count; ++i) {
        const double x = uniform(x0, x1), y = uniform(y0, y1), sigma = uniform(1.5, 5);
        const double amplitude = uniform(30, 90) * (random() & 1 ? 1 : -1);
        blobs.push_back({x, y, sigma, amplitude});
    }
    return blobs;
}

// The blobs moved by a turn of `degrees` (clockwise on screen) about (cx, cy), then by (dx, dy).
std::vector<Blob> Moved(std::vector<Blob> blobs, double degrees, double cx, double cy, double dx, double dy) {
    const double a = degrees * std::numbers::pi / 180, c = std::cos(a), s = std::sin(a);
    for (Blob& b : blobs) {
        const double u = b.x - cx, v = b.y - cy;
        b.x = cx + u * c - v * s + dx;
        b.y = cy + u * s + v * c + dy;
    }
    return blobs;
}

// A blob of each sign and two sizes, some off the pixel grid (one exactly between two rows), each
// alone: each is found near its centre, with the Laplacian sign of its contrast and a filter size in
// proportion to its own.
TEST(Surf, FindsBlobsAtTheirCentresWithTheirSign) {
    const std::vector<Blob> blobs = {{40, 40, 3, 90}, {120, 42.5, 3, -90}, {50.3, 117.6, 5, -80}, {140, 120, 5, 80}};
    const Picture picture = Draw(190, 170, blobs);
    const std::vector<SurfKeypoint> points = SurfDetect(picture.View(), SurfParams());
    std::vector<double> sizePerSigma;
    for (const Blob& b : blobs) {
        const SurfKeypoint* nearest = nullptr;
        double distance = 1e9;
        for (const SurfKeypoint& p : points) {
            const double d = std::hypot(p.x - b.x, p.y - b.y);
            if (d < distance) distance = d, nearest = &p;
        }
        ASSERT_NE(nearest, nullptr);
        EXPECT_LT(distance, 0.35) << "blob at " << b.x << ", " << b.y;
        EXPECT_EQ(nearest->laplacian, b.amplitude < 0 ? 1 : -1) << "blob at " << b.x << ", " << b.y;
        sizePerSigma.push_back(nearest->size / b.sigma);
    }
    const auto [least, most] = std::minmax_element(sizePerSigma.begin(), sizePerSigma.end());
    EXPECT_LT(*most / *least, 1.1);
    // Nothing else stands out on the flat ground: at most a weak point or two on each blob's rim.
    EXPECT_LE(points.size(), 2 * blobs.size());
    for (const SurfKeypoint& p : points) EXPECT_GT(p.response, 500);
    for (size_t i = 1; i < points.size(); ++i) EXPECT_GE(points[i - 1].response, points[i].response);
}

TEST(Surf, FlatOrTinyPicturesGiveNoPoints) {
    const Picture flat = Draw(100, 80, {});
    EXPECT_TRUE(SurfDetect(flat.View(), SurfParams()).empty());
    const Picture tiny = Draw(8, 5, {{4, 2, 1.5, 90}});
    EXPECT_TRUE(SurfExtract(tiny.View(), SurfParams()).points.empty());
    EXPECT_TRUE(SurfDetect(GreyImage(), SurfParams()).empty());
}

// Descriptors have unit length, and the split into bands changes nothing.
TEST(Surf, DescriptorsAreUnitVectorsAndDoNotDependOnTheThreads) {
    const Picture picture = Draw(320, 240, Texture(400, 0, 0, 320, 240, 7));
    for (bool extended : {true, false}) {
        SurfParams params;
        params.extended = extended;
        SetParallelBands(1);
        const SurfFeatures one = SurfExtract(picture.View(), params);
        SetParallelBands(5);
        const SurfFeatures five = SurfExtract(picture.View(), params);
        SetParallelBands(0);
        ASSERT_GT(one.points.size(), 50u);
        ASSERT_EQ(one.descriptorLength, extended ? 128 : 64);
        ASSERT_EQ(one.descriptors.size(), one.points.size() * size_t(one.descriptorLength));
        EXPECT_EQ(one.descriptors, five.descriptors);
        ASSERT_EQ(one.points.size(), five.points.size());
        for (size_t i = 0; i < one.points.size(); ++i) {
            EXPECT_EQ(one.points[i].x, five.points[i].x);
            EXPECT_EQ(one.points[i].angle, five.points[i].angle);
            double norm = 0;
            for (int k = 0; k < one.descriptorLength; ++k) norm += double(one.Descriptor(i)[k]) * one.Descriptor(i)[k];
            EXPECT_NEAR(norm, 1.0, 1e-5);
        }
    }
}

struct Motion {
    double degrees, dx, dy;
    size_t leastMatches;    // pairs the ratio test keeps at 0.6
    double leastCorrect;    // share of them within `tolerance` of where the motion takes the left point
    double tolerance;       // pixels
};

void PrintTo(const Motion& m, std::ostream* out) { *out << m.degrees << " degrees, " << m.dx << ", " << m.dy; }

class SurfMotion : public testing::TestWithParam<Motion> {};

// The right picture is the left one moved: matched pairs land where the motion takes their left
// point, and the turn shows in the points' angles.
TEST_P(SurfMotion, MatchedPairsFollowTheMotion) {
    const Motion m = GetParam();
    constexpr int kWidth = 400, kHeight = 300;
    const double cx = kWidth / 2.0, cy = kHeight / 2.0;
    const std::vector<Blob> blobs = Texture(2200, -150, -150, kWidth + 150, kHeight + 150, 11);
    const Picture left = Draw(kWidth, kHeight, blobs);
    const Picture right = Draw(kWidth, kHeight, Moved(blobs, m.degrees, cx, cy, m.dx, m.dy));
    const SurfFeatures l = SurfExtract(left.View(), SurfParams());
    const SurfFeatures r = SurfExtract(right.View(), SurfParams());
    const std::vector<PointMatch> matches = MatchFeatures(l, r, 0.6);
    ASSERT_GE(matches.size(), m.leastMatches) << "of " << l.points.size() << " and " << r.points.size() << " points";

    const double a = m.degrees * std::numbers::pi / 180;
    std::vector<double> errors, turns;  // turns: how far each angle's change is from the motion's
    for (const PointMatch& match : matches) {
        const SurfKeypoint& p = l.points[size_t(match.left)];
        const SurfKeypoint& q = r.points[size_t(match.right)];
        const double u = p.x - cx, v = p.y - cy;
        const double ex = cx + u * std::cos(a) - v * std::sin(a) + m.dx;
        const double ey = cy + u * std::sin(a) + v * std::cos(a) + m.dy;
        errors.push_back(std::hypot(q.x - ex, q.y - ey));
        if (errors.back() < m.tolerance) turns.push_back(std::remainder(double(q.angle) - p.angle - m.degrees, 360.0));
    }
    const double correct = double(turns.size()) / double(matches.size());
    std::sort(errors.begin(), errors.end());
    std::sort(turns.begin(), turns.end());
    EXPECT_GE(correct, m.leastCorrect) << matches.size() << " pairs";
    EXPECT_LT(errors[errors.size() / 2], m.tolerance / 3) << "median error";
    ASSERT_FALSE(turns.empty());
    EXPECT_NEAR(turns[turns.size() / 2], 0, 3.0) << "median turn of the angles, less the motion's";
}

INSTANTIATE_TEST_SUITE_P(Motions, SurfMotion,
                         testing::Values(Motion{0, 8, -4, 400, 0.97, 0.5},     // whole pixels: exact but at the rims
                                         Motion{0, 5.5, 2.25, 350, 0.95, 0.5}, // between pixels
                                         Motion{30, 3, 1, 150, 0.9, 1.5},      // a turn
                                         Motion{90, 0, 0, 300, 0.97, 1.5}));   // a quarter turn

}  // namespace
}  // namespace orv
