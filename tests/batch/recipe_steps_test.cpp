// The conversion job of a multi-conversion recipe: every step it asks for, in its order, on small
// pairs written to files, run and read back.
#include "batch/recipe_steps.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "formats/image_load.h"
#include "formats/jpeg/jpeg_load.h"
#include "formats/jpeg/jpeg_save.h"
#include "formats/stereo_files/das.h"
#include "formats/stereo_files/mpo.h"
#include "image/bmp.h"
#include "image/filters.h"
#include "test_images.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::Tag;

// A pixel counted from the top-left corner.
uint32_t At(const HDIB& image, int x, int yFromTop) { return test::PixelAt(image, x, DibHeight(image) - 1 - yFromTop); }

// An image whose pixel (x, y from the top) tells its side, column and row.
HDIB Tagged(int side, int w, int h) {
    return test::MakeImage(w, h, [=](int x, int y) { return Tag(side, x, h - 1 - y); });
}

// An image of one grey.
HDIB Flat(int w, int h, uint8_t grey) {
    HDIB image = DibCreate(w, h, 24);
    for (int y = 0; y < h; ++y) std::memset(DibRow(image, y), grey, 3 * size_t(w));
    return image;
}

class RecipeSteps : public ::testing::Test {
protected:
    void SetUp() override { dir_ = test::TempDir(); }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    // The pair as l.EXT and r.EXT, BMP (exact pixels) or JPEG (quality 95).
    void WritePair(const HDIB& left, const HDIB& right, const std::string& extension = "bmp") {
        for (int side = 0; side < 2; ++side) {
            const std::string path = Path(side ? "r." + extension : "l." + extension);
            const HDIB& image = side ? right : left;
            ASSERT_TRUE(extension == "bmp" ? BmpSave(nullptr, path, image)
                                           : JpegSave(nullptr, path, image, JpegKind::Colour, 95, JpegSettings()));
        }
    }

    // A recipe of separate left and right files, written as the two images ("_l" and "_r") in BMP.
    static Recipe SidesRecipe() {
        Recipe r;
        r.InputFileType = kInputSeparateFiles;
        r.OutputFileType = kArrangementSeparateFiles;
        r.OutputFileExt = kOutputBmp;
        return r;
    }

    JobResult Run(const Recipe& recipe, const std::string& output, const std::string& extension = "bmp") const {
        ConvertJob job = JobForRecipe(recipe, RenderSettings());
        job.inputs = {Path("l." + extension), Path("r." + extension)};
        job.save.path = Path(output);
        job.save.date = 1700000000;
        return RunConvertJob(job, JobContext());
    }

    // Runs a recipe of SidesRecipe's kind and reads the two images back.
    std::pair<HDIB, HDIB> RunSides(const Recipe& recipe) const {
        const JobResult r = Run(recipe, "out.bmp");
        EXPECT_EQ(r.status, JobStatus::Done) << r.error;
        return {BmpLoad(Path("out_l.bmp")), BmpLoad(Path("out_r.bmp"))};
    }

    std::string dir_;
};

// Each side turns or mirrors by its own value: 1 a quarter turn clockwise, 2 a half turn, 3 a quarter
// turn counter-clockwise, 4 left/right, 5 top/bottom.
TEST_F(RecipeSteps, EachSideIsTurnedByItsOwnOrientation) {
    constexpr int W = 4, H = 2;
    // Where output pixel (x, y) comes from in a W x H source, all from the top-left corner.
    const auto source = [](int orientation, int x, int y) -> std::pair<int, int> {
        switch (orientation) {
        case 1: return {y, H - 1 - x};
        case 2: return {W - 1 - x, H - 1 - y};
        case 3: return {W - 1 - y, x};
        case 4: return {W - 1 - x, y};
        case 5: return {x, H - 1 - y};
        default: return {x, y};
        }
    };
    // Both sides turned a quarter or neither, so that they keep one size.
    const struct {
        int left, right;
    } cases[] = {{0, 4}, {4, 5}, {5, 2}, {2, 0}, {1, 3}, {3, 1}, {1, 1}};
    WritePair(Tagged(0, W, H), Tagged(1, W, H));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.left) + " / " + std::to_string(c.right));
        Recipe recipe = SidesRecipe();
        recipe.InputOrientation_L = c.left;
        recipe.InputOrientation_R = c.right;
        const auto [left, right] = RunSides(recipe);
        ASSERT_TRUE(left && right);
        const bool turned = c.left == 1 || c.left == 3;
        ASSERT_EQ(DibWidth(left), turned ? H : W);
        ASSERT_EQ(DibHeight(left), turned ? W : H);
        for (int y = 0; y < DibHeight(left); ++y)
            for (int x = 0; x < DibWidth(left); ++x) {
                const auto [lx, ly] = source(c.left, x, y);
                const auto [rx, ry] = source(c.right, x, y);
                EXPECT_EQ(At(left, x, y), Tag(0, lx, ly)) << x << "," << y;
                EXPECT_EQ(At(right, x, y), Tag(1, rx, ry)) << x << "," << y;
            }
    }
}

// The tone table floor(255 * (v / 255)^(100 / gamma)) on every channel.
TEST_F(RecipeSteps, GammaToneTable) {
    const struct {
        int value, gamma, expected;
    } cases[] = {{64, 200, 127}, {128, 50, 64}, {100, 150, 136}, {1, 500, 84}, {254, 500, 254},
                 {200, 1, 0},    {255, 37, 255}, {0, 500, 0},    {77, 100, 77}, {64, 0, 0}};  // 0 is taken as 1
    for (const auto& c : cases) {
        const HDIB image =
            test::MakeImage(2, 1, [&](int x, int) { return x ? 0x000000u : uint32_t(c.value) * 0x010101u; });
        const HDIB out = ImageGamma(image, c.gamma);
        ASSERT_TRUE(out);
        EXPECT_EQ(test::PixelAt(out, 0, 0), uint32_t(c.expected) * 0x010101u) << c.value << " at " << c.gamma;
        EXPECT_EQ(test::PixelAt(out, 1, 0), 0u);
    }
    EXPECT_FALSE(ImageGamma(DibCreate(2, 2, 8), 200));
}

// Each side takes its own gamma, before the sides are exchanged.
TEST_F(RecipeSteps, GammaOfEachSideThenSwap) {
    WritePair(Flat(3, 2, 64), Flat(3, 2, 128));
    Recipe recipe = SidesRecipe();
    recipe.GammaOn = 1;
    recipe.Gamma_L = 200;
    recipe.Gamma_R = 50;
    auto [left, right] = RunSides(recipe);
    EXPECT_EQ(At(left, 1, 1), 127u * 0x010101u);
    EXPECT_EQ(At(right, 2, 0), 64u * 0x010101u);
    // Swapped: the left file is the right image with the right image's gamma.
    recipe.Swap = 1;
    recipe.Gamma_R = 100;
    std::tie(left, right) = RunSides(recipe);
    EXPECT_EQ(At(left, 0, 0), 128u * 0x010101u);
    EXPECT_EQ(At(right, 0, 0), 127u * 0x010101u);
}

// The crop takes the part of its rectangle that lies on the images; a rectangle beside them keeps them.
TEST_F(RecipeSteps, CropRectangle) {
    WritePair(Tagged(0, 6, 4), Tagged(1, 6, 4));
    const struct {
        int left, top, right, bottom;
        int x, y, w, h;  // what is kept
    } cases[] = {
        {1, 1, 4, 3, 1, 1, 3, 2},
        {4, 2, 100, 100, 4, 2, 2, 2},      // past the edges: cut there
        {-5, -5, 2, 1, 0, 0, 2, 1},
        {10, 0, 20, 4, 0, 0, 6, 4},        // beside the images
        {3, 1, 3, 4, 0, 0, 6, 4},          // empty
        {0, 0, 2000000000, 2000000000, 0, 0, 6, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.left) + "," + std::to_string(c.top) + " - " + std::to_string(c.right) + "," +
                     std::to_string(c.bottom));
        Recipe recipe = SidesRecipe();
        recipe.Crop = 1;
        recipe.CropLeft = c.left, recipe.CropTop = c.top, recipe.CropRight = c.right, recipe.CropBottom = c.bottom;
        const auto [left, right] = RunSides(recipe);
        ASSERT_TRUE(left && right);
        ASSERT_EQ(DibWidth(left), c.w);
        ASSERT_EQ(DibHeight(left), c.h);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x) {
                EXPECT_EQ(At(left, x, y), Tag(0, c.x + x, c.y + y));
                EXPECT_EQ(At(right, x, y), Tag(1, c.x + x, c.y + y));
            }
    }
}

// The three forms of the resize, and the size a multi-picture file is reduced to without one.
TEST_F(RecipeSteps, ResizeForms) {
    const struct {
        const char* what;
        int absolute, mode;
        int width, height;        // of the images
        int targetW, targetH;     // asked for
        int outW, outH;           // written
    } cases[] = {
        {"stretched", 1, 2, 30, 20, 12, 12, 12, 12},
        {"not kept: fitted", 0, 2, 30, 20, 12, 12, 12, 8},
        {"fitted, height within 2 %", 0, 0, 3000, 2260, 1024, 768, 1024, 768},
        {"fitted, too high", 0, 0, 100, 100, 50, 20, 20, 20},
        {"fitted, lower", 0, 0, 100, 50, 40, 40, 40, 20},
        {"cut to the proportions", 1, 0, 100, 50, 40, 40, 40, 40},
        {"fitted on a canvas", 1, 1, 100, 50, 40, 40, 40, 40},
        {"an unknown mode fits", 1, 7, 100, 50, 40, 40, 40, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WritePair(Flat(c.width, c.height, 90), Flat(c.width, c.height, 90), "jpg");
        Recipe recipe = SidesRecipe();
        recipe.Resize = 1;
        recipe.ResizeWidth = c.targetW;
        recipe.ResizeHeight = c.targetH;
        recipe.Absolute = c.absolute;
        recipe.Absolute1 = c.mode;
        const JobResult r = Run(recipe, "out.bmp", "jpg");
        ASSERT_EQ(r.status, JobStatus::Done) << r.error;
        for (const char* name : {"out_l.bmp", "out_r.bmp"}) {
            const HDIB image = BmpLoad(Path(name));
            ASSERT_TRUE(image);
            EXPECT_EQ(DibWidth(image), c.outW);
            EXPECT_EQ(DibHeight(image), c.outH);
        }
    }
}

// Cut to the proportions: the middle part. On a canvas: the fitted image in the middle of black.
TEST_F(RecipeSteps, ResizeCutsTheMiddleOrCentresOnBlack) {
    // Columns 0-1 red, 2-5 green, 6-7 blue.
    const auto bands = [](int x, int) { return x < 2 ? 0xFF0000u : x < 6 ? 0x00FF00u : 0x0000FFu; };
    WritePair(test::MakeImage(8, 4, bands), test::MakeImage(8, 4, bands));
    Recipe recipe = SidesRecipe();
    recipe.Resize = 1, recipe.Absolute = 1, recipe.Absolute1 = 0;
    recipe.ResizeWidth = 2, recipe.ResizeHeight = 2;
    auto [left, right] = RunSides(recipe);
    ASSERT_TRUE(left && right);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(At(left, x, y), 0x00FF00u);

    WritePair(Flat(4, 2, 200), Flat(4, 2, 200));
    recipe.Absolute1 = 1;
    recipe.ResizeWidth = 4, recipe.ResizeHeight = 6;
    std::tie(left, right) = RunSides(recipe);
    ASSERT_TRUE(left && right);
    ASSERT_EQ(DibWidth(right), 4);
    ASSERT_EQ(DibHeight(right), 6);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(At(right, x, y), y == 2 || y == 3 ? 0xC8C8C8u : 0u) << x << "," << y;
}

// Without a resize, a multi-picture file's images are brought within 3648 x 2736, keeping proportions.
TEST_F(RecipeSteps, MultiPictureOutputIsCapped) {
    const struct {
        int width, height, outW, outH;
    } cases[] = {{4000, 3000, 3648, 2736}, {4000, 2000, 3648, 1824}, {2000, 3000, 1824, 2736}, {320, 240, 320, 240}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        WritePair(Flat(c.width, c.height, 90), Flat(c.width, c.height, 160), "jpg");
        Recipe recipe = SidesRecipe();
        recipe.OutputFileExt = kOutputMpo;
        const JobResult r = Run(recipe, "out.mpo", "jpg");
        ASSERT_EQ(r.status, JobStatus::Done) << r.error;
        EXPECT_EQ(r.written, std::vector<std::string>{Path("out.mpo")});
        const std::vector<uint8_t> bytes = test::ReadBytes(Path("out.mpo"));
        const std::optional<MpoFrames> frames = MpoFindFrames(bytes.data(), bytes.size());
        ASSERT_TRUE(frames);
        int w = 0, h = 0, orientation = 0;
        ASSERT_TRUE(JpegPeekSize(bytes.data(), size_t(frames->firstSize), &w, &h, &orientation));
        EXPECT_EQ(std::make_pair(w, h), std::make_pair(c.outW, c.outH));
        const uint8_t* second = bytes.data() + frames->secondOffset;
        ASSERT_TRUE(JpegPeekSize(second, size_t(frames->secondSize), &w, &h, &orientation));
        EXPECT_EQ(std::make_pair(w, h), std::make_pair(c.outW, c.outH));
    }
}

// The position first, then the crop, then the resize: each sees what the one before left.
TEST_F(RecipeSteps, PositionThenCropThenResize) {
    WritePair(Tagged(0, 20, 2), Tagged(1, 20, 2));
    Recipe recipe = SidesRecipe();
    recipe.ValueAlignOn = 1;
    recipe.Position_H = 2;  // the left image loses its first two columns, the right one its last two
    recipe.Crop = 1;
    recipe.CropLeft = 1, recipe.CropTop = 0, recipe.CropRight = 3, recipe.CropBottom = 2;
    auto [left, right] = RunSides(recipe);
    ASSERT_TRUE(left && right);
    ASSERT_EQ(DibWidth(left), 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) {
            EXPECT_EQ(At(left, x, y), Tag(0, 3 + x, y));
            EXPECT_EQ(At(right, x, y), Tag(1, 1 + x, y));
        }

    // Left half red, right half blue: cut to the left half and then stretched, it is all red.
    const auto halves = [](int x, int) { return x < 4 ? 0xFF0000u : 0x0000FFu; };
    WritePair(test::MakeImage(8, 4, halves), test::MakeImage(8, 4, halves));
    recipe = SidesRecipe();
    recipe.Crop = 1;
    recipe.CropLeft = 0, recipe.CropTop = 0, recipe.CropRight = 4, recipe.CropBottom = 4;
    recipe.Resize = 1, recipe.Absolute = 1, recipe.Absolute1 = 2;
    recipe.ResizeWidth = 2, recipe.ResizeHeight = 2;
    std::tie(left, right) = RunSides(recipe);
    ASSERT_TRUE(left && right);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(At(right, x, y), 0xFF0000u);
}

// Fixed alignment values: sizes of 1000 per mille and no other value leave the pixels alone; a size
// changes them.
TEST_F(RecipeSteps, AlignmentSizeOf1000IsUnchanged) {
    const auto pattern = [](int side) {
        const auto grey = [=](int x, int y) { return uint32_t((x * 37 + y * 11 + side * 90) & 0xFF) * 0x010101u; };
        return test::MakeImage(24, 16, grey);
    };
    const HDIB sources[2] = {pattern(0), pattern(1)};
    WritePair(sources[0], sources[1]);
    Recipe recipe = SidesRecipe();
    recipe.ValueAlignOn = 1;
    recipe.AutoCrop = 1;
    auto [left, right] = RunSides(recipe);
    ASSERT_TRUE(left && right);
    const auto same = [](const HDIB& a, const HDIB& b) {
        if (DibWidth(a) != DibWidth(b) || DibHeight(a) != DibHeight(b)) return false;
        for (int y = 0; y < DibHeight(a); ++y)
            if (std::memcmp(DibRow(a, y), DibRow(b, y), 3 * size_t(DibWidth(a))) != 0) return false;
        return true;
    };
    EXPECT_TRUE(same(left, sources[0]));
    EXPECT_TRUE(same(right, sources[1]));
    recipe.Size_R = 1100;
    std::tie(left, right) = RunSides(recipe);
    ASSERT_TRUE(left && right);
    EXPECT_FALSE(same(right, sources[1]));
}

// A whole recipe on two JPEG files: turned, cut, brought lighter and composed side by side in JPEG.
// Files like these could make the picture row by row, but these steps need the whole images.
TEST_F(RecipeSteps, RecipeOnJpegFiles) {
    WritePair(Flat(480, 360, 64), Flat(480, 360, 64), "jpg");
    Recipe recipe = SidesRecipe();
    recipe.OutputFileType = 0;
    recipe.OutputFileExt = kOutputJpg;
    recipe.JpegQuality = 95;
    recipe.InputOrientation_L = recipe.InputOrientation_R = 3;  // 360 x 480
    recipe.Crop = 1;
    recipe.CropLeft = 20, recipe.CropTop = 40, recipe.CropRight = 340, recipe.CropBottom = 440;
    recipe.GammaOn = 1;
    recipe.Gamma_L = recipe.Gamma_R = 200;
    const JobResult r = Run(recipe, "out.jpg", "jpg");
    ASSERT_EQ(r.status, JobStatus::Done) << r.error;
    const HDIB picture = ImageLoad(Path("out.jpg"), nullptr);
    ASSERT_TRUE(picture);
    EXPECT_EQ(DibWidth(picture), 640);
    EXPECT_EQ(DibHeight(picture), 400);
    for (const int x : {0, 319, 320, 639}) EXPECT_NEAR(int(At(picture, x, 200) & 0xFF), 127, 3) << x;
}

// The arrangement: the My3D viewer's picture, and two files of the left and right images (one file
// for a multi-picture output); the colour list for palette files.
TEST_F(RecipeSteps, ArrangementsAndColours) {
    WritePair(Tagged(0, 40, 30), Tagged(1, 40, 30));
    Recipe recipe = SidesRecipe();
    recipe.OutputFileType = kArrangementMy3d;
    JobResult r = Run(recipe, "my3d.bmp");
    ASSERT_EQ(r.status, JobStatus::Done) << r.error;
    HDIB image = BmpLoad(Path("my3d.bmp"));
    ASSERT_TRUE(image);
    EXPECT_EQ(DibWidth(image), 960);
    EXPECT_EQ(DibHeight(image), 640);

    recipe.OutputFileType = kArrangementSeparateFiles;
    r = Run(recipe, "sides.bmp");
    EXPECT_EQ(r.written, (std::vector<std::string>{Path("sides_l.bmp"), Path("sides_r.bmp")}));

    const struct {
        int colorDepth, bits;
    } depths[] = {{0, 24}, {1, 8}, {5, 4}, {8, 1}, {9, 24}};
    recipe.OutputFileType = 0;
    for (const auto& d : depths) {
        recipe.ColorDepth = d.colorDepth;
        r = Run(recipe, "colours.bmp");
        ASSERT_EQ(r.status, JobStatus::Done) << r.error;
        // The depth the file was written at: its header's bit count.
        const std::vector<uint8_t> bytes = test::ReadBytes(Path("colours.bmp"));
        ASSERT_GT(bytes.size(), 30u);
        EXPECT_EQ(bytes[28] | bytes[29] << 8, d.bits) << "colour list index " << d.colorDepth;
    }
}

// A DAS file holds the two source files byte for byte: the recipe's steps leave them alone.
TEST_F(RecipeSteps, DasKeepsTheSourceFiles) {
    WritePair(Tagged(0, 40, 30), Tagged(1, 40, 30), "jpg");
    Recipe recipe = SidesRecipe();
    recipe.OutputFileExt = kOutputDas;
    recipe.InputOrientation_L = 1;
    recipe.Crop = 1, recipe.CropRight = 10, recipe.CropBottom = 10;
    recipe.GammaOn = 1, recipe.Gamma_L = 300;
    recipe.Swap = 1;
    const JobResult r = Run(recipe, "out.das", "jpg");
    ASSERT_EQ(r.status, JobStatus::Done) << r.error;
    const std::vector<uint8_t> bytes = test::ReadBytes(Path("out.das"));
    const std::optional<DasFile> das = DasParse(bytes.data(), bytes.size());
    ASSERT_TRUE(das);
    ASSERT_EQ(das->parts.size(), 4u);
    const auto part = [&](size_t i) {
        const DasPart& p = das->parts[i];
        const auto begin = bytes.begin() + std::ptrdiff_t(p.offset);
        return std::vector<uint8_t>(begin, begin + std::ptrdiff_t(p.length));
    };
    EXPECT_EQ(part(kDasLeftSource), test::ReadBytes(Path("l.jpg")));
    EXPECT_EQ(part(kDasRightSource), test::ReadBytes(Path("r.jpg")));
}

// Values no panel gives, as a hand-edited setting file may hold them: unknown orientations are none, a
// gamma is brought into 1..500, a resize beyond the largest image is refused, not tried.
TEST_F(RecipeSteps, ValuesOutOfRange) {
    WritePair(Tagged(0, 4, 2), Tagged(1, 4, 2));
    Recipe recipe = SidesRecipe();
    recipe.InputOrientation_L = 6;
    recipe.InputOrientation_R = -1;
    recipe.GammaOn = 1;
    recipe.Gamma_L = 100000;
    recipe.Gamma_R = 100;
    const auto [left, right] = RunSides(recipe);
    ASSERT_TRUE(left && right);
    EXPECT_EQ(DibWidth(left), 4);
    EXPECT_EQ(At(right, 3, 1), Tag(1, 3, 1));
    const JobResult r = [&] {
        Recipe huge = SidesRecipe();
        huge.Resize = 1;
        huge.ResizeWidth = 100000, huge.ResizeHeight = 100000;
        return Run(huge, "huge.bmp");
    }();
    EXPECT_EQ(r.status, JobStatus::Refused);
    EXPECT_NE(r.error.find("100000 x 100000"), std::string::npos) << r.error;
    EXPECT_FALSE(fs::exists(Path("huge_l.bmp")));
}

}  // namespace
}  // namespace orv
