#include "align/control_points.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/progress.h"
#include "french_locale.h"
#include "test_images.h"

namespace orv {

void PrintTo(const PointMatch& m, std::ostream* out) { *out << "(" << m.left << ", " << m.right << ")"; }

namespace {

// Points with hand-made descriptors of `length` values (the rest 0) and a Laplacian sign each.
struct Described {
    std::vector<float> values;
    int laplacian = 1;
};

SurfFeatures Features(const std::vector<Described>& points, int length = 128) {
    SurfFeatures f;
    f.descriptorLength = length;
    for (const Described& d : points) {
        SurfKeypoint p;
        p.laplacian = d.laplacian;
        f.points.push_back(p);
        std::vector<float> values = d.values;
        values.resize(size_t(length), 0.0f);
        f.descriptors.insert(f.descriptors.end(), values.begin(), values.end());
    }
    return f;
}

// Right point A lies at squared distance 1 from the left point, B at 1.5. As squared distances B is
// 1.5 times as far, as distances only 1.22 times: a ratio of 0.7 keeps the pair only when squares
// are compared, and nothing between 2/3 and 0.82 would tell the two readings apart otherwise.
TEST(MatchFeatures, RatioTestComparesSquaredDistances) {
    const SurfFeatures left = Features({{{0}}});
    const SurfFeatures right = Features({{{1}}, {{0, 1, 0.5f, 0.5f}}});
    const struct {
        double ratio;
        bool kept;
    } cases[] = {{0.6, false}, {0.66, false}, {0.67, true}, {0.7, true}, {0.9, true}};
    for (const auto& c : cases) {
        const std::vector<PointMatch> m = MatchFeatures(left, right, c.ratio);
        const std::vector<PointMatch> expected = c.kept ? std::vector<PointMatch>{{0, 0}} : std::vector<PointMatch>{};
        EXPECT_EQ(m, expected) << "ratio " << c.ratio;
    }
}

// Only right points of the left point's sign are candidates: the nearest point of the other sign is
// passed over; a left point with a single candidate is kept (the second distance stays 1000000), and
// one with none is not, whatever the ratio.
TEST(MatchFeatures, ComparesOnlyPointsOfTheSameLaplacianSign) {
    const SurfFeatures right = Features({{{0.1f}, -1}, {{1}, 1}, {{2}, 1}});
    EXPECT_EQ(MatchFeatures(Features({{{0}, 1}}), right, 0.6), (std::vector<PointMatch>{{0, 1}}));
    EXPECT_EQ(MatchFeatures(Features({{{5}, -1}}), right, 0.1), (std::vector<PointMatch>{{0, 0}}));
    EXPECT_TRUE(MatchFeatures(Features({{{0}, 7}}), right, 2.0).empty());
}

TEST(MatchFeatures, SeveralLeftPointsMayKeepOneRightPoint) {
    const SurfFeatures left = Features({{{0.9f}}, {{1.1f}}, {{5}}, {{1}}});
    const SurfFeatures right = Features({{{5.2f}}, {{1}}, {{20}}});
    EXPECT_EQ(MatchFeatures(left, right, 0.6), (std::vector<PointMatch>{{0, 1}, {1, 1}, {2, 0}, {3, 1}}));
}

// The nearest two candidates found by summing whole distances in double, with the same rule, give
// the same pairs as the matcher that stops a sum once it passes the second-nearest distance.
std::vector<PointMatch> NaiveMatches(const SurfFeatures& left, const SurfFeatures& right, double ratio) {
    std::vector<PointMatch> out;
    for (size_t i = 0; i < left.points.size(); ++i) {
        double best = 1000000, second = 1000000;
        int bestIndex = -1;
        for (size_t j = 0; j < right.points.size(); ++j) {
            if (right.points[j].laplacian != left.points[i].laplacian) continue;
            double d = 0;
            for (int k = 0; k < left.descriptorLength; ++k) {
                const double e = double(left.Descriptor(i)[k]) - right.Descriptor(j)[k];
                d += e * e;
            }
            if (d < best) second = best, best = d, bestIndex = int(j);
            else if (d < second) second = d;
        }
        if (bestIndex >= 0 && ratio * second > best) out.push_back({int(i), bestIndex});
    }
    return out;
}

TEST(MatchFeatures, StoppingSumsEarlyGivesTheNaivePairs) {
    std::mt19937 random(3);
    const auto uniform = [&] { return float(random() / 4294967296.0 * 2 - 1); };
    for (int length : {128, 64, 13}) {
        // Right points at random; left points are noisy copies of some of them (at several noise
        // levels, so that the ratio test keeps some and drops others) or new random points.
        std::vector<Described> r, l;
        for (int j = 0; j < 400; ++j) {
            Described d{std::vector<float>(size_t(length)), random() & 1 ? 1 : -1};
            for (float& v : d.values) v = uniform();
            r.push_back(d);
        }
        for (int i = 0; i < 300; ++i) {
            Described d = random() % 4 ? r[random() % r.size()] : r[0];
            const float noise = float(i % 10) * 0.15f;
            for (float& v : d.values) v = random() % 5 ? v + noise * uniform() : uniform();
            if (random() % 10 == 0) d.laplacian = -d.laplacian;
            l.push_back(d);
        }
        const SurfFeatures left = Features(l, length), right = Features(r, length);
        for (double ratio : {0.6, 0.8, 0.95}) {
            const std::vector<PointMatch> expected = NaiveMatches(left, right, ratio);
            EXPECT_GT(expected.size(), 20u);
            EXPECT_LT(expected.size(), l.size());
            EXPECT_EQ(MatchFeatures(left, right, ratio), expected) << "length " << length << ", ratio " << ratio;
        }
    }
}

// Left points past the first 10000 are not matched, and right points past the first 10000 are not
// candidates.
TEST(MatchFeatures, ComparesTheFirst10000PointsOfEachSide) {
    std::vector<Described> many(10005, Described{{0, 9}});
    many[10002] = Described{{3}};
    const SurfFeatures left = Features(many, 4);
    const SurfFeatures right = Features({{{3}}, {{100}}}, 4);
    const std::vector<PointMatch> m = MatchFeatures(left, right, 0.6);
    ASSERT_EQ(m.size(), 10000u);
    EXPECT_EQ(m.back(), (PointMatch{9999, 0}));
    // The same left points against a right side whose only exact twin of left point 0 comes too late.
    std::vector<Described> far(10005, Described{{50, 50}});
    far[10001] = Described{{0, 9}};
    const std::vector<PointMatch> none = MatchFeatures(Features({{{0, 9}}}, 4), Features(far, 4), 0.6);
    EXPECT_TRUE(none.empty());
}

TEST(SurfMatch, NextThresholdGrowsByHalfOrByTheExcess) {
    const struct {
        long long threshold;
        size_t n;
        long long next;
    } cases[] = {{500, 10001, 750},   {500, 20000, 750},   {750, 15000, 1125},  {1125, 12000, 1687},
                 {500, 20001, 1000},  {500, 29999, 1000},  {500, 30000, 1500},  {750, 123456, 9000}};
    for (const auto& c : cases) EXPECT_EQ(NextHessianThreshold(c.threshold, c.n), c.next) << c.threshold << ", " << c.n;
}

// The file's text, spelled out: six decimals, positions times f, and the count.
TEST(SurfMatch, TextListsThePairsTimesTheFactor) {
    SurfFeatures left, right;
    left.points = {SurfKeypoint{10, 20}, SurfKeypoint{0.5f, 3.25f}};
    right.points = {SurfKeypoint{12.125f, 19}, SurfKeypoint{-1, 0}};
    EXPECT_EQ(ControlPointText(left, right, {{0, 0}, {1, 0}}, 2.5f),
              "c x25.000000 y50.000000 X30.312500 Y47.500000\n"
              "c x1.250000 y8.125000 X30.312500 Y47.500000\n"
              "Found 2 matches.\n");
    EXPECT_EQ(ControlPointText(left, right, {}, 1), "Found 0 matches.\n");
}

// A grey picture (8 bits, top row first) of mid-grey with blobs of random place, size and contrast,
// moved by (dx, dy).
HDIB BlobPicture(int width, int height, double dx, double dy) {
    std::mt19937 random(5);
    const auto uniform = [&](double a, double b) { return a + (b - a) * (random() / 4294967296.0); };
    std::vector<double> field(size_t(width) * size_t(height), 128);
    for (int i = 0; i < 900; ++i) {
        const double x = uniform(-20, width + 20) + dx, y = uniform(-20, height + 20) + dy, sigma = uniform(1.5, 5);
        const double amplitude = uniform(30, 90) * (random() & 1 ? 1 : -1);
        for (int py = std::max(0, int(y - 4 * sigma)); py <= std::min(height - 1, int(y + 4 * sigma)); ++py)
            for (int px = std::max(0, int(x - 4 * sigma)); px <= std::min(width - 1, int(x + 4 * sigma)); ++px)
                field[size_t(py) * size_t(width) + size_t(px)] +=
                    amplitude * std::exp(-((px - x) * (px - x) + (py - y) * (py - y)) / (2 * sigma * sigma));
    }
    HDIB image = DibCreate(width, height, 8);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            DibRow(image, y)[x] = uint8_t(std::clamp(std::lround(field[size_t(y) * width + size_t(x)]), 0L, 255L));
    return image;
}

std::string FileText(const std::string& path) {
    const std::vector<uint8_t> bytes = test::ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

class RecordingSink : public ProgressSink {
public:
    void Progress(int, int percent) override { percents.push_back(percent); }
    std::vector<int> percents;
};

// From two grey pictures to the pairs read back, under a French locale (',' as its decimal point):
// the pairs show the shift at full size, the count closes the file, and progress runs 2, 4, 6, ...,
// 12, 20 and on to 100.
TEST(SurfMatch, WritesPairsThatReadBackAsTheShift) {
    const test::FrenchLocale french(LC_ALL);
    const HDIB left = BlobPicture(320, 240, 0, 0), right = BlobPicture(320, 240, 6, -3);
    const std::string path = test::TempDir() + "/output.oto";
    RecordingSink sink;
    {
        const ProgressScope scope(&sink);
        ASSERT_TRUE(SurfMatch(left, right, path, 2.0f, 0.6));
    }
    const std::string text = FileText(path);
    EXPECT_EQ(text.find(','), std::string::npos);
    std::string error;
    const std::optional<std::vector<ControlPoint>> points = ReadControlPoints(path, 640, 480, &error);
    ASSERT_TRUE(points) << error;
    ASSERT_GT(points->size(), 100u);
    EXPECT_NE(text.find("\nFound " + std::to_string(points->size()) + " matches.\n"), std::string::npos);
    size_t shifted = 0;
    for (const ControlPoint& p : *points) shifted += std::abs(p.X - p.x - 12) < 1 && std::abs(p.Y - p.y + 6) < 1;
    EXPECT_GT(shifted, points->size() * 95 / 100);

    ASSERT_GE(sink.percents.size(), 6u);
    EXPECT_EQ(std::vector<int>(sink.percents.begin(), sink.percents.begin() + 3), (std::vector<int>{2, 4, 6}));
    EXPECT_NE(std::find(sink.percents.begin(), sink.percents.end(), 12), sink.percents.end());
    EXPECT_NE(std::find(sink.percents.begin(), sink.percents.end(), 20), sink.percents.end());
    EXPECT_EQ(sink.percents.back(), 100);
    EXPECT_TRUE(std::is_sorted(sink.percents.begin(), sink.percents.end()));
}

TEST(SurfMatch, RefusesImagesThatAreNotGreyAndWritesNothing) {
    const std::string path = test::TempDir() + "/output.oto";
    const HDIB grey = BlobPicture(64, 48, 0, 0);
    EXPECT_FALSE(SurfMatch(DibCreate(64, 48, 24), grey, path, 1, 0.6));
    EXPECT_FALSE(SurfMatch(grey, HDIB(), path, 1, 0.6));
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(SurfMatch(grey, grey, test::TempDir() + "/missing/output.oto", 1, 0.6));
}

// One line each, read with a 200 x 100 left image (centre 100, 50; at most 2000 from it).
struct LineCase {
    const char* text;
    bool gives;
    ControlPoint point;  // centred
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << testing::PrintToString(std::string(c.text)); }

class ControlPointLine : public testing::TestWithParam<LineCase> {};

TEST_P(ControlPointLine, ReadsAsExpected) {
    const LineCase c = GetParam();
    const std::vector<ControlPoint> points = ParseControlPoints(c.text, 200, 100);
    ASSERT_EQ(points.size(), c.gives ? 1u : 0u);
    if (!c.gives) return;
    EXPECT_EQ(points[0].x, c.point.x);
    EXPECT_EQ(points[0].y, c.point.y);
    EXPECT_EQ(points[0].X, c.point.X);
    EXPECT_EQ(points[0].Y, c.point.Y);
    EXPECT_FALSE(points[0].rejected);
}

const LineCase kLines[] = {
    {"c x110.5 y40.25 X130 Y60\n", true, {false, 10.5, -9.75, 30, 10}},
    {"c n0 N1 x110.5 y40.25 X130 Y60 t0\n", true, {false, 10.5, -9.75, 30, 10}},  // other tokens
    {"c\tx+110.5\ty40.25\tX130\tY6e1\r\n", true, {false, 10.5, -9.75, 30, 10}},     // tabs, '+', exponent, CRLF
    {"c x110.5 y40.25 X130 Y60 x0 garbage", true, {false, 10.5, -9.75, 30, 10}},   // after Y: ignored
    {"c x1 x110.5 y40.25 X130 Y60", true, {false, 10.5, -9.75, 30, 10}},           // a letter again: the last
    {"c x2100 y-1950 X-1900 Y2050", true, {false, 2000, -2000, -2000, 2000}},       // at the reach
    {"c x110.5 y40.25 X130", false, {}},                                            // no Y
    {"c x110.5 y40.25 Y60 X130", false, {}},                                        // Y before X
    {"c y40.25 X130 Y60", false, {}},                                               // no x
    {"c x110,5 y40.25 X130 Y60", false, {}},                                        // a comma
    {"c x y40.25 X130 Y60", false, {}},                                             // an empty value
    {"c x1z y40.25 X130 Y60", false, {}},                                           // not a number
    {"c xnan y40.25 X130 Y60", false, {}},
    {"c x110 y40.25 X-inf Y60", false, {}},
    {"c x110 y40.25 X130 Yinfinity", false, {}},
    {"c x1e308 y40.25 X130 Y60", false, {}},                                        // finite but far out
    {"c x110 y-1e308 X130 Y60", false, {}},
    {"c x1e400 y40.25 X130 Y60", false, {}},                                        // beyond a double
    {"c x2100.5 y40.25 X130 Y60", false, {}},                                       // just past the reach
    {" c x110.5 y40.25 X130 Y60", false, {}},                                       // not at the line's start
    {"C x110.5 y40.25 X130 Y60", false, {}},
    {"Found 3 matches.", false, {}},
    {"", false, {}},
};

INSTANTIATE_TEST_SUITE_P(Lines, ControlPointLine, testing::ValuesIn(kLines));

TEST(ReadControlPoints, KeepsTheOrderAndTheFirst10000Pairs) {
    std::string text = "# from a tool\nc x1 y2\n";  // lines that give nothing do not count
    for (int i = 0; i < 10005; ++i) text += "c x" + std::to_string(i) + " y0 X0 Y0\n";
    const std::vector<ControlPoint> points = ParseControlPoints(text, 2000, 10);
    ASSERT_EQ(points.size(), 10000u);
    EXPECT_EQ(points.front().x, -1000);
    EXPECT_EQ(points.back().x, 9999 - 1000);
    // Halves of odd sizes are exact; the last line needs no line end.
    const std::vector<ControlPoint> odd = ParseControlPoints("c x0 y0 X1 Y1", 201, 101);
    ASSERT_EQ(odd.size(), 1u);
    EXPECT_EQ(odd[0].x, -100.5);
    EXPECT_EQ(odd[0].Y, -49.5);
}

TEST(ReadControlPoints, ReadsTheFileUnderAnyLocale) {
    const std::string dir = test::TempDir();
    test::WriteBytes(dir + "/output.oto", {'c', ' ', 'x', '1', '.', '5', ' ', 'y', '2', ' ', 'X', '3', ' ', 'Y', '4',
                                           '.', '2', '5', '\n'});
    const test::FrenchLocale french(LC_NUMERIC);
    if (!french.active()) GTEST_SKIP() << "no French locale can be built here";
    const std::optional<std::vector<ControlPoint>> points = ReadControlPoints(dir + "/output.oto", 4, 2);
    ASSERT_TRUE(points);
    ASSERT_EQ(points->size(), 1u);
    EXPECT_EQ((*points)[0].x, -0.5);
    EXPECT_EQ((*points)[0].Y, 3.25);
}

TEST(ReadControlPoints, AnEmptyFileGivesNoPairsAndAMissingOneAReason) {
    const std::string dir = test::TempDir();
    test::WriteBytes(dir + "/empty.oto", {});
    const std::optional<std::vector<ControlPoint>> empty = ReadControlPoints(dir + "/empty.oto", 100, 100);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    std::string error;
    EXPECT_FALSE(ReadControlPoints(dir + "/none.oto", 100, 100, &error));
    EXPECT_EQ(error, "no such file");
    EXPECT_FALSE(ReadControlPoints(dir, 100, 100, &error));
    EXPECT_EQ(error, "it is a folder");
}

}  // namespace
}  // namespace orv
