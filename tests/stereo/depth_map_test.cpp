// The depth map: near is bright on a pair of known disparities, black where nothing can be matched,
// and the pair it makes has the size of the aligned overlap.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "stereo/depth_map.h"
#include "test_images.h"

namespace orv {
namespace {

using test::MakeImage;
using test::PixelAt;

// A random texture, fixed by its seed, that the matcher can lock onto at every pixel.
std::vector<uint8_t> Texture(int w, int h, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<uint8_t> t(size_t(w) * h);
    for (uint8_t& v : t) v = uint8_t(random() & 255);
    return t;
}

// A far background 12 pixels apart in the two images, and a near square (another texture) 2 pixels
// apart; right-image points lie to the right of their left-image partners, as in a pair aligned with
// the nearest details at the window. Rows count from the bottom.
struct SceneGeometry {
    int w = 240, h = 120, x0 = 90, x1 = 170, y0 = 30, y1 = 90;
    int far = 12, near = 2;
};

HDIB SceneImage(const SceneGeometry& g, bool rightImage) {
    const std::vector<uint8_t> ground = Texture(g.w + 64, g.h, 1), square = Texture(g.w + 64, g.h, 2);
    const int shiftFar = rightImage ? g.far : 0, shiftNear = rightImage ? g.near : 0;
    return MakeImage(g.w, g.h, [&](int x, int y) {
        const bool inSquare = x - shiftNear >= g.x0 && x - shiftNear < g.x1 && y >= g.y0 && y < g.y1;
        const uint8_t v = inSquare ? square[size_t(y) * (g.w + 64) + x - shiftNear + 32]
                                   : ground[size_t(y) * (g.w + 64) + x - shiftFar + 32];
        return uint32_t(v) * 0x010101u;
    });
}

int Median(const HDIB& map, int x0, int x1, int y0, int y1) {
    std::vector<int> v;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) v.push_back(int(PixelAt(map, x, y) & 255));
    std::nth_element(v.begin(), v.begin() + v.size() / 2, v.end());
    return v[v.size() / 2];
}

TEST(DepthMap, NearIsBright) {
    const SceneGeometry g;
    const HDIB left = SceneImage(g, false), right = SceneImage(g, true);
    const HDIB map = DepthMap(right, left);
    ASSERT_TRUE(map);
    ASSERT_EQ(DibWidth(map), g.w);
    ASSERT_EQ(DibHeight(map), g.h);
    ASSERT_EQ(DibBitCount(map), 24);
    // Grey: the three channels agree.
    EXPECT_EQ(PixelAt(map, 130, 60) >> 16, PixelAt(map, 130, 60) & 255);
    // Inside the square (as the right image shows it) and on the ground right of it, clear of the edges
    // where one image hides what the other sees.
    const int square = Median(map, g.x0 + 12, g.x1 - 8, g.y0 + 8, g.y1 - 8);
    const int ground = Median(map, g.x1 + 20, g.w - 10, 10, g.h - 10);
    // The nearest level (the square's) becomes 1 and the ground's 11, beside the unmatched 0; stretched
    // to 0..255 and inverted, the square gives 255 - round(255 / 11) = 232 and the farthest level 0.
    EXPECT_EQ(square, 232) << "the near square";
    EXPECT_EQ(ground, 0) << "the far ground";
}

TEST(DepthMap, BlackWhereNothingCanBeMatched) {
    const SceneGeometry g;
    const HDIB left = SceneImage(g, false);
    // Identical images hold one depth level only.
    const HDIB same = DepthMap(left, left);
    ASSERT_TRUE(same);
    EXPECT_EQ(Median(same, 0, g.w, 0, g.h), 0);
    EXPECT_EQ(PixelAt(same, 200, 60), 0u);
    // Narrower than the search range: a black map of the right size.
    const HDIB narrow = MakeImage(50, 20, [](int x, int y) { return uint32_t(x * 37 + y * 91) * 0x010101u; });
    const HDIB small = DepthMap(narrow, narrow);
    ASSERT_TRUE(small);
    EXPECT_EQ(DibWidth(small), 50);
    EXPECT_EQ(PixelAt(small, 25, 10), 0u);
    // Images of different sizes give nothing.
    EXPECT_FALSE(DepthMap(narrow, left));
}

TEST(DepthMap, PairIsTheAlignedOverlap) {
    const SceneGeometry g;
    HDIB left = SceneImage(g, false), right = SceneImage(g, true);
    ASSERT_TRUE(MakeDepthPair(left, right, 10, -4, false));
    EXPECT_EQ(DibWidth(left), g.w - 10);
    EXPECT_EQ(DibHeight(left), g.h - 4);
    EXPECT_EQ(DibWidth(right), g.w - 10);
    EXPECT_EQ(DibHeight(right), g.h - 4);
}

}  // namespace
}  // namespace orv
