// Series lined up by automatic alignment: against the first image by the points all images share, or
// along a chain of neighbours from the middle image; every image cut to the part all of them show.
#include "batch/series_align.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/strings.h"
#include "image/bmp.h"
#include "formats/raster/png_io.h"
#include "image/transform.h"
#include "stereo/pair_document.h"
#include "test_images.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

constexpr int kW = 8, kH = 6;
// Scene places are kept positive in the tags, so that a pixel tells where in the scene it lies.
constexpr int kBase = 100;

// Image of the scene moved right by dx and down by dy: the pixel at (x, y from the top) shows the
// scene's place (x - dx, y - dy).
HDIB Shot(int dx, int dy, int w = kW, int h = kH) {
    return test::MakeImage(w, h, [=](int x, int yFromBottom) {
        return test::Tag(1, kBase + x - dx, kBase + (h - 1 - yFromBottom) - dy);
    });
}

// How far an image of Shot() was moved, read from its top-left pixel.
std::pair<int, int> MoveOf(const HDIB& image) {
    const uint32_t tag = test::PixelAt(image, 0, DibHeight(image) - 1);
    return {kBase - int((tag >> 10) & 0x3FF), kBase - int(tag & 0x3FF)};
}

HDIB Read(const std::string& path) {
    PairDocument doc;
    if (OpenPairDocument({path}, StereoFormat::Single, doc) != OpenResult::Opened) return {};
    return std::move(doc.left.image);
}

// The scene's places an image shows, row by row from the top.
std::vector<uint32_t> Pixels(const HDIB& image) {
    std::vector<uint32_t> pixels;
    for (int y = DibHeight(image) - 1; y >= 0; --y)
        for (int x = 0; x < DibWidth(image); ++x) pixels.push_back(test::PixelAt(image, x, y));
    return pixels;
}

// Pixels of the scene from (left, top) to (right, bottom), inclusive, in scene places of the reference.
std::vector<uint32_t> Scene(int left, int top, int right, int bottom) {
    std::vector<uint32_t> pixels;
    for (int y = top; y <= bottom; ++y)
        for (int x = left; x <= right; ++x) pixels.push_back(test::Tag(1, kBase + x, kBase + y));
    return pixels;
}

class SeriesAlign : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::TempDir();
        fs::create_directory(Path("out"));
        fs::create_directory(Path("work"));
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    // The series f0.png, f1.png, ... of shots moved by `moves`.
    std::vector<std::string> Series(const std::vector<std::pair<int, int>>& moves) {
        std::vector<std::string> inputs;
        for (size_t i = 0; i < moves.size(); ++i) {
            inputs.push_back(Path("f" + std::to_string(i) + ".png"));
            EXPECT_TRUE(PngSave(inputs.back(), Shot(moves[i].first, moves[i].second)));
        }
        return inputs;
    }

    SeriesAlignRun Run(std::vector<std::string> inputs, SeriesAlignKind kind) const {
        SeriesAlignRun run;
        run.kind = kind;
        run.inputs = std::move(inputs);
        run.outputFolder = Path("out");
        run.prefix = "al_";
        run.extension = ".png";
        run.header = "header\r\n";
        return run;
    }

    BatchOutcome Go(const SeriesAlignRun& run, const SeriesAligner& aligner) {
        JobContext context;
        context.workFolder = Path("work");
        log_.clear();
        return RunSeriesAlign(run, context, [this](const std::string& text) { log_ += text; }, aligner);
    }

    std::string dir_, log_;
};

// A driver that finds the true move between two shots: the offsets that bring the image onto the
// reference and, with `points`, the scene places (kept in `places`) where the image shows them.
struct FakeDriver {
    std::vector<std::pair<int, int>> places = {{1, 1}, {2, 3}, {4, 2}};
    bool points = true;
    double verticalShift = 0.5;
    std::pair<int, int> extraIn = {-1000, 0};  // the image of this move also finds the place (6, 0)
    int windowOffset = 0;  // what the horizontal offset adds for the stereo window
    std::vector<std::pair<std::pair<int, int>, std::pair<int, int>>> calls;  // (reference move, image move)

    AutoAlignOutcome operator()(const HDIB& reference, const HDIB& image, int, const JobContext&) {
        const auto [rx, ry] = MoveOf(reference);
        const auto [ix, iy] = MoveOf(image);
        calls.push_back({{rx, ry}, {ix, iy}});
        AutoAlignOutcome out;
        out.matchedCount = 60;
        out.values.offsetX = ix - rx + windowOffset;  // moves the image left
        out.values.offsetY = ry - iy;  // moves it down
        out.horizontalOffset = ix - rx;
        out.verticalShift = verticalShift;
        std::vector<std::pair<int, int>> found = places;
        if (extraIn == std::pair(ix, iy)) found.push_back({6, 0});
        if (points)
            for (const auto& [x, y] : found) {
                ControlPoint p;
                p.x = x + rx;
                p.y = y + ry;
                p.X = x + ix;
                p.Y = y + iy - verticalShift;  // as the run leaves them: levelled
                out.points.push_back(p);
            }
        return out;
    }
};

SeriesAligner Use(FakeDriver& driver) {
    return [&driver](const HDIB& r, const HDIB& i, int attempt, const JobContext& c) { return driver(r, i, attempt, c); };
}

TEST_F(SeriesAlign, EveryImageIsShiftedOntoTheFirstAndCutToWhatAllOfThemShow) {
    // Moves (0, 0), (2, 1), (-1, 2): the scene part all three show is x 1..5, y 0..3 of the first.
    const std::vector<std::string> inputs = Series({{0, 0}, {2, 1}, {-1, 2}});
    for (const bool byPoints : {true, false}) {
        FakeDriver driver;
        driver.points = byPoints;
        driver.extraIn = {-1, 2};  // a point the last image alone finds
        const SeriesAlignRun run = Run(inputs, SeriesAlignKind::FirstImage);
        const BatchOutcome outcome = Go(run, Use(driver));
        ASSERT_EQ(outcome.Failed(), 0) << log_;
        for (const std::string& output : SeriesAlignOutputs(run)) {
            const HDIB image = Read(output);
            ASSERT_TRUE(image) << output;
            EXPECT_EQ(Pixels(image), Scene(1, 0, 5, 3)) << output;
        }
        EXPECT_EQ(driver.calls.size(), 2u);  // more than 50 points: one attempt each
        const std::string report = Path("out/al_f0.csv");
        if (byPoints) {
            EXPECT_NE(log_.find("Result : Successful(3 points)\r\n"), std::string::npos) << log_;
            // One row per point of the second image and ten spare rows; the first spare row holds the
            // offsets found for each image.
            std::ifstream in(report);
            std::stringstream read;
            read << in.rdbuf();
            const std::string text = read.str();
            EXPECT_EQ(text.substr(0, text.find("\r\n")),
                      "1.000000,,1.000000,1.000000,1.000000,1.000000,3.000000,1.500000,0.000000,2.500000,");
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 13);
            EXPECT_NE(text.find("\r\n0.000000,,0.000000,0.000000,0.000000,0.000000,2.000000,-0.500000,-1.000000,-0.500000,\r\n"),
                      std::string::npos);
        } else {
            EXPECT_NE(log_.find("Result : NG ! (0 points)\r\n"), std::string::npos) << log_;
        }
        for (const auto& file : fs::directory_iterator(Path("out"))) fs::remove(file.path());
    }
    // The log: each image as it is aligned, then each as it is written, the first one last.
    const size_t match = log_.find(FormatText("\"2/3 Entrée(%s)\"->Match(60 points)", inputs[1].c_str()));
    const size_t written = log_.find("->Sortie(" + Path("out/al_f1.png") + ")\r\nRésultat : Succès");
    const size_t first = log_.find("->Sortie(" + Path("out/al_f0.png") + ")");
    EXPECT_EQ(log_.rfind("header\r\n", 0), 0u);
    EXPECT_LT(match, written);
    EXPECT_LT(written, first);
    EXPECT_NE(first, std::string::npos) << log_;
    EXPECT_NE(log_.find("Temps de calcul total : "), std::string::npos);
}

TEST_F(SeriesAlign, AChainRunsOutwardFromTheMiddleAndAddsUpTheCorrections) {
    const std::vector<std::pair<int, int>> moves = {{0, 0}, {1, 0}, {2, 1}, {4, 1}, {5, 3}};
    const std::vector<std::string> inputs = Series(moves);
    FakeDriver driver;
    driver.windowOffset = 2;  // the frames line up on the points, not on a pair's stereo window
    const SeriesAlignRun run = Run(inputs, SeriesAlignKind::Chain);
    ASSERT_EQ(Go(run, Use(driver)).Failed(), 0) << log_;
    // The middle image (index 2) is the reference: down to the first image, each against the one after
    // it, then up to the last, each against the one before it.
    const std::vector<std::pair<std::pair<int, int>, std::pair<int, int>>> calls = {
        {moves[2], moves[1]}, {moves[1], moves[0]}, {moves[2], moves[3]}, {moves[3], moves[4]}};
    EXPECT_EQ(driver.calls, calls);
    // The scene part all of them show is x 0..2, y 0..2 (moves up to 5 right and 3 down); every image
    // shows exactly that.
    for (const std::string& output : SeriesAlignOutputs(run)) EXPECT_EQ(Pixels(Read(output)), Scene(0, 0, 2, 2)) << output;
    EXPECT_NE(log_.find("->Match(60 points)("), std::string::npos) << log_;
    EXPECT_NE(log_.find(" mS)\r\n"), std::string::npos);
    EXPECT_EQ(log_.find("Result :"), std::string::npos);
    EXPECT_FALSE(fs::exists(Path("out/al_f0.csv")));
}

// True when the image is a part of a Shot() as it was, unwarped.
bool IsCutOfAShot(const HDIB& image) {
    const uint32_t tag = test::PixelAt(image, 0, DibHeight(image) - 1);
    const int left = int((tag >> 10) & 0x3FF) - kBase, top = int(tag & 0x3FF) - kBase;
    return Pixels(image) == Scene(left, top, left + DibWidth(image) - 1, top + DibHeight(image) - 1);
}

TEST_F(SeriesAlign, TheMeanVariantMovesTheMiddleImageToo) {
    std::vector<std::string> inputs;
    for (int i = 0; i < 3; ++i) {
        inputs.push_back(Path("f" + std::to_string(i) + ".png"));
        ASSERT_TRUE(PngSave(inputs.back(), Shot(0, 0, 60, 40)));
    }
    // Every link turns its image by 2 degrees: the first and last images take 2, the middle none; from
    // the mean (1.3 degrees), the middle one turns back by that much.
    const SeriesAligner turning = [](const HDIB&, const HDIB&, int, const JobContext&) {
        AutoAlignOutcome out;
        out.matchedCount = 60;
        out.values.right.rotation = 20;
        return out;
    };
    HDIB middle[2];
    for (const bool fromMean : {false, true}) {
        SeriesAlignRun run = Run(inputs, SeriesAlignKind::Chain);
        run.fromMean = fromMean;
        run.replace = true;
        ASSERT_EQ(Go(run, turning).Failed(), 0) << log_;
        middle[fromMean] = Read(Path("out/al_f1.png"));
        ASSERT_TRUE(middle[fromMean]);
    }
    EXPECT_LT(DibWidth(middle[0]), 60);  // the turned neighbours cut the series
    EXPECT_TRUE(IsCutOfAShot(middle[0]));
    EXPECT_FALSE(IsCutOfAShot(middle[1]));
}

TEST_F(SeriesAlign, ImagesThatCannotBeUsedAreLoggedAndLeftOutAndTheOthersGoOn) {
    std::vector<std::string> inputs = Series({{0, 0}, {1, 0}, {2, 0}, {3, 0}});
    std::ofstream(inputs[1], std::ios::binary) << "\x89PNG\r\n\x1a\n damaged";
    FakeDriver driver;
    SeriesAligner aligner = [&driver](const HDIB& r, const HDIB& i, int attempt, const JobContext& c) {
        AutoAlignOutcome out = driver(r, i, attempt, c);
        if (MoveOf(i).first == 2) out.matchedCount = 10;  // never enough, whatever the attempt
        return out;
    };
    const SeriesAlignRun run = Run(inputs, SeriesAlignKind::FirstImage);
    const BatchOutcome outcome = Go(run, aligner);
    ASSERT_EQ(outcome.items.size(), 4u);
    EXPECT_EQ(outcome.items[0].status, BatchItemStatus::Done);
    EXPECT_EQ(outcome.items[1].status, BatchItemStatus::ReadError);
    EXPECT_EQ(outcome.items[2].status, BatchItemStatus::ReadError);
    EXPECT_EQ(outcome.items[2].tooFewPoints, 10);
    EXPECT_EQ(outcome.items[3].status, BatchItemStatus::Done);
    EXPECT_EQ(driver.calls.size(), 4u);  // three attempts for the image with too few points
    EXPECT_NE(log_.find(" -> Auto adjustment error! (10) \r\n\r\n"), std::string::npos) << log_;
    EXPECT_NE(log_.find("Résultat : Erreur de lecture du fichier."), std::string::npos);
    EXPECT_FALSE(fs::exists(Path("out/al_f1.png")));
    EXPECT_FALSE(fs::exists(Path("out/al_f2.png")));
    // The two left share the scene's x 3..7.
    EXPECT_EQ(Pixels(Read(Path("out/al_f3.png"))), Scene(0, 0, 4, 5));
    EXPECT_EQ(Pixels(Read(Path("out/al_f0.png"))), Scene(0, 0, 4, 5));
}

TEST_F(SeriesAlign, AStopWhileAligningWritesNothingAndAnOutputNotAgreedIsKept) {
    const std::vector<std::string> inputs = Series({{0, 0}, {1, 0}, {2, 0}});
    JobContext context;
    context.workFolder = Path("work");
    FakeDriver driver;
    const SeriesAligner stopping = [&](const HDIB& r, const HDIB& i, int attempt, const JobContext& c) {
        if (driver.calls.size() == 1) context.stop.Request();
        return driver(r, i, attempt, c);
    };
    const SeriesAlignRun run = Run(inputs, SeriesAlignKind::FirstImage);
    const BatchOutcome stopped = RunSeriesAlign(run, context, [this](const std::string& t) { log_ += t; }, stopping);
    EXPECT_TRUE(stopped.stopped);  // none of the three written
    EXPECT_TRUE(fs::is_empty(Path("out")));
    EXPECT_NE(log_.find("Arrêt après la fin du traitement en cours. (0/3)"), std::string::npos) << log_;

    // An output there before, not agreed to: left as it was, the rest written.
    std::ofstream(Path("out/al_f2.png"), std::ios::binary) << "mine";
    FakeDriver again;
    const BatchOutcome outcome = Go(run, Use(again));
    EXPECT_EQ(outcome.items[2].status, BatchItemStatus::NotProcessed);
    EXPECT_EQ(outcome.items[0].status, BatchItemStatus::Done);
    std::ifstream kept(Path("out/al_f2.png"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "mine");
    EXPECT_NE(log_.find("Résultat : Fichier non traité."), std::string::npos);
    EXPECT_TRUE(fs::is_empty(Path("work")));
}

TEST_F(SeriesAlign, TheAutomaticAlignmentLinesUpARealSeries) {
    // Three shots of a scene of discs, moved by whole pixels.
    const std::vector<std::pair<int, int>> moves = {{0, 0}, {12, 5}, {-8, 3}};
    std::vector<std::string> inputs;
    for (size_t i = 0; i < moves.size(); ++i) {
        inputs.push_back(Path("s" + std::to_string(i) + ".bmp"));
        ASSERT_TRUE(BmpSave(nullptr, inputs.back(), test::DiscScene(600, 400, moves[i].first, moves[i].second)));
    }
    SeriesAlignRun run = Run(inputs, SeriesAlignKind::FirstImage);
    run.extension = ".bmp";
    ASSERT_EQ(Go(run, {}).Failed(), 0) << log_;
    EXPECT_NE(log_.find("Result : Successful("), std::string::npos) << log_;
    const std::vector<std::string> outputs = SeriesAlignOutputs(run);
    const HDIB first = Read(outputs[0]);
    ASSERT_TRUE(first);
    // The common part: 20 columns and 8 rows less, give or take what the alignment's sub-pixel
    // warps cut.
    EXPECT_NEAR(DibWidth(first), 580, 3);
    EXPECT_NEAR(DibHeight(first), 392, 3);
    for (size_t i = 1; i < outputs.size(); ++i) {
        const HDIB image = Read(outputs[i]);
        ASSERT_EQ(DibWidth(image), DibWidth(first));
        ASSERT_EQ(DibHeight(image), DibHeight(first));
        // The same scene at the same place: nearly every pixel the first one's.
        int same = 0;
        for (int y = 0; y < DibHeight(first); ++y)
            for (int x = 0; x < DibWidth(first); ++x)
                same += std::abs(int(test::PixelAt(image, x, y) & 0xFF) - int(test::PixelAt(first, x, y) & 0xFF)) <= 8;
        EXPECT_GT(same, DibWidth(first) * DibHeight(first) * 95 / 100) << outputs[i];
    }
    EXPECT_TRUE(fs::exists(Path("out/al_s0.csv")));
}

}  // namespace
}  // namespace orv
