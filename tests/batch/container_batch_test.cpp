// Container batch jobs: lossless joins, splits and turns, DAS and MPO files made and taken apart, over
// many inputs on the batch workers, with the log texts of the program and no file written over that
// should not be.
#include "batch/container_batch.h"

#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <set>

#include "base/strings.h"
#include "formats/jpeg/jpeg_load.h"
#include "formats/jpeg/jpeg_lossless.h"
#include "formats/jpeg/jpeg_save.h"
#include "formats/stereo_files/mpo.h"
#include "test_images.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// The colour of pixel (x, y from the bottom) of picture `seed`: detail everywhere, different for each.
uint32_t Colour(int seed, int x, int y) {
    return uint32_t((x * 13 + y * 7 + seed * 50) & 0xFF) << 16 | uint32_t((x * y + seed * 30) & 0xFF) << 8 |
           (uint32_t((x ^ (y * 3)) * 5 + seed * 40) & 0xFF);
}

// Encodes the picture as a progressive JPEG (the program's writer makes sequential ones only).
std::vector<uint8_t> ProgressiveJpeg(int w, int h, int seed) {
    jpeg_compress_struct c {};
    jpeg_error_mgr err {};
    c.err = jpeg_std_error(&err);
    jpeg_create_compress(&c);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&c, &out, &size);
    c.image_width = JDIMENSION(w);
    c.image_height = JDIMENSION(h);
    c.input_components = 3;
    c.in_color_space = JCS_RGB;
    jpeg_set_defaults(&c);
    for (int i = 0; i < c.num_components; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    jpeg_simple_progression(&c);
    jpeg_start_compress(&c, TRUE);
    std::vector<uint8_t> row(size_t(w) * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint32_t rgb = Colour(seed, x, h - 1 - y);
            uint8_t* p = row.data() + size_t(x) * 3;
            p[0] = uint8_t(rgb >> 16), p[1] = uint8_t(rgb >> 8), p[2] = uint8_t(rgb);
        }
        JSAMPROW p = row.data();
        jpeg_write_scanlines(&c, &p, 1);
    }
    jpeg_finish_compress(&c);
    std::vector<uint8_t> bytes(out, out + size);
    std::free(out);
    jpeg_destroy_compress(&c);
    return bytes;
}

// The pixels of `a` from column ax and of `b` from column bx, `width` columns, all rows: equal.
bool SameColumns(const HDIB& a, int ax, const HDIB& b, int bx, int width) {
    if (!a || !b || DibHeight(a) != DibHeight(b) || ax + width > DibWidth(a) || bx + width > DibWidth(b)) return false;
    for (int y = 0; y < DibHeight(a); ++y)
        for (int x = 0; x < width; ++x)
            if (test::PixelAt(a, ax + x, y) != test::PixelAt(b, bx + x, y)) return false;
    return true;
}

// The log with the computing times taken out, which differ from run to run.
std::string WithoutTimes(const std::string& log) { return std::regex_replace(log, std::regex("[0-9]+ mS"), "N mS"); }

class ContainerBatches : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::TempDir();
        for (const char* folder : {"out", "right", "work"}) fs::create_directory(Path(folder));
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    // A 4:4:4 JPEG of picture `seed`: its blocks decode alone, so a lossless cut decodes to the same
    // pixels as the part of the whole it came from.
    std::string Jpeg(const std::string& name, int seed, int w = 32, int h = 16) const {
        const std::string path = Path(name);
        JpegSettings settings;
        settings.subsampling = 3;
        EXPECT_TRUE(JpegSave(nullptr, path, test::MakeImage(w, h, [=](int x, int y) { return Colour(seed, x, y); }),
                             JpegKind::Colour, 90, settings));
        return path;
    }
    BatchItem Pair(const std::string& name, int seed) const {
        return {{Jpeg(name + "_l.jpg", seed), Jpeg(name + "_r.jpg", seed + 1)}};
    }

    ContainerRun Run(ContainerOp op, std::vector<BatchItem> items, int workers = 1) const {
        ContainerRun run;
        run.op = op;
        run.items = std::move(items);
        run.folder = Path("out");
        run.workers = workers;
        return run;
    }
    BatchOutcome Logged(const ContainerRun& run, std::string& log, const JobContext& context = {}) const {
        JobContext withFolder = context;
        withFolder.workFolder = Path("work");
        return RunContainerBatch(run, withFolder, [&](const std::string& text) { log += text; });
    }

    std::set<std::string> Files(const std::string& folder) const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(Path(folder))) names.insert(entry.path().filename().string());
        return names;
    }

    std::string dir_;
};

std::string Entry(int index, int count, const std::string& input) {
    return FormatText(LoadResString(2644).c_str(), index, count, input.c_str());
}

// A side-by-side file split into one folder gives NAME_l.jpg and NAME_r.jpg, each the matching half
// (the other way round with swap); the log says so in the program's words.
TEST_F(ContainerBatches, SplitGivesTheHalves) {
    const std::string scene = Jpeg("scene.jpg", 1, 64, 16);
    const HDIB whole = JpegLoad(scene, nullptr);
    for (const bool swap : {false, true}) {
        ContainerRun run = Run(ContainerOp::Split, {{{scene}}});
        run.rightFolder = Path("out");
        run.swap = swap;
        run.replace = true;
        std::string log;
        const BatchOutcome outcome = Logged(run, log);
        ASSERT_EQ(outcome.items[0].status, BatchItemStatus::Done) << outcome.items[0].reason;
        const std::string leftPath = Path("out/scene_l.jpg"), rightPath = Path("out/scene_r.jpg");
        EXPECT_EQ(outcome.items[0].written, (std::vector<std::string>{leftPath, rightPath}));
        EXPECT_EQ(Files("out"), (std::set<std::string>{"scene_l.jpg", "scene_r.jpg"}));
        const HDIB left = JpegLoad(leftPath, nullptr), right = JpegLoad(rightPath, nullptr);
        ASSERT_EQ(DibWidth(left), 32);
        EXPECT_TRUE(SameColumns(left, 0, whole, swap ? 32 : 0, 32)) << swap;
        EXPECT_TRUE(SameColumns(right, 0, whole, swap ? 0 : 32, 32)) << swap;
        EXPECT_EQ(WithoutTimes(log), "Lossless Jpeg Multi Conversion\r\n\r\n" + Entry(1, 1, scene) +
                                         "Résultat : Succès\r\n\r\nTemps de calcul total : N mS\r\n\r\n");
    }
}

// The joins put the pair side by side, swapped on request, and the left-right-left join the first
// image of the pair once more on the right.
TEST_F(ContainerBatches, JoinsPutTheImagesInOrder) {
    const BatchItem pair = Pair("a", 1);
    const HDIB images[2] = {JpegLoad(pair.inputs[0], nullptr), JpegLoad(pair.inputs[1], nullptr)};
    const struct {
        ContainerOp op;
        bool swap;
        std::vector<int> panes;  // which image each 32-pixel pane shows
    } cases[] = {
        {ContainerOp::Join, false, {0, 1}},
        {ContainerOp::Join, true, {1, 0}},
        {ContainerOp::JoinLeftRightLeft, false, {0, 1, 0}},
        {ContainerOp::JoinLeftRightLeft, true, {1, 0, 1}},
    };
    for (const auto& c : cases) {
        ContainerRun run = Run(c.op, {pair});
        run.swap = c.swap;
        run.replace = true;
        std::string log;
        const BatchOutcome outcome = Logged(run, log);
        ASSERT_EQ(outcome.items[0].status, BatchItemStatus::Done) << outcome.items[0].reason;
        const HDIB joined = JpegLoad(Path("out/a_l.jpg"), nullptr);
        ASSERT_EQ(DibWidth(joined), 32 * int(c.panes.size()));
        for (size_t pane = 0; pane < c.panes.size(); ++pane)
            EXPECT_TRUE(SameColumns(joined, 32 * int(pane), images[c.panes[pane]], 0, 32))
                << int(c.op) << c.swap << pane;
        EXPECT_EQ(Files("out"), std::set<std::string>{"a_l.jpg"});
        EXPECT_TRUE(Files("work").empty());  // MTTMP0.JPG and the join's own files are gone
    }
}

// A progressive JPEG in a join run is logged with the progressive-mode error, writes nothing, and the
// next pair is joined.
TEST_F(ContainerBatches, ProgressiveJpegIsLoggedAndTheRunGoesOn) {
    const BatchItem a = Pair("a", 1), c = Pair("c", 5);
    BatchItem b = Pair("b", 3);
    test::WriteBytes(b.inputs[0], ProgressiveJpeg(32, 16, 3));
    const std::vector<uint8_t> bytes = test::ReadBytes(b.inputs[0]);
    ASSERT_TRUE(JpegReadHeaderInfo(bytes.data(), bytes.size())->progressive);
    std::string log;
    const BatchOutcome outcome = Logged(Run(ContainerOp::Join, {a, b, c}, 2), log);
    EXPECT_EQ(outcome.items[0].status, BatchItemStatus::Done);
    EXPECT_EQ(outcome.items[1].status, BatchItemStatus::ReadError);
    EXPECT_EQ(outcome.items[2].status, BatchItemStatus::Done) << outcome.items[2].reason;
    EXPECT_EQ(outcome.Failed(), 1);
    EXPECT_EQ(Files("out"), (std::set<std::string>{"a_l.jpg", "c_l.jpg"}));
    EXPECT_NE(log.find(Entry(2, 3, b.inputs[0]) + "\r\nError! Don't support progressive_mode!\r\n\r\n" +
                       Entry(3, 3, c.inputs[0]) + "Résultat : Succès\r\n\r\n"),
              std::string::npos)
        << log;

    // A split and a turn refuse it the same way.
    for (const ContainerOp op : {ContainerOp::Split, ContainerOp::Rotate180}) {
        std::string opLog;
        EXPECT_EQ(Logged(Run(op, {{{b.inputs[0]}}}), opLog).items[0].status, BatchItemStatus::ReadError);
        EXPECT_NE(opLog.find("\r\nError! Don't support progressive_mode!\r\n\r\n"), std::string::npos) << opLog;
    }
}

// A turn whose output would be its own input is refused, replace or not, and the input stays whole;
// into another folder it is done.
TEST_F(ContainerBatches, RotationIntoTheInputFolderIsRefused) {
    const std::string scene = Jpeg("scene.jpg", 2, 32, 16);
    const std::vector<uint8_t> before = test::ReadBytes(scene);
    for (const ContainerOp op :
         {ContainerOp::Rotate90, ContainerOp::Rotate180, ContainerOp::Rotate270, ContainerOp::RotateByExif}) {
        ContainerRun run = Run(op, {{{scene}}});
        run.folder = dir_;
        run.replace = true;
        std::string log;
        const BatchOutcome outcome = Logged(run, log);
        EXPECT_EQ(outcome.items[0].status, BatchItemStatus::NotProcessed) << int(op);
        EXPECT_NE(log.find(Entry(1, 1, scene) + "\r\n" + outcome.items[0].reason + "\r\n" + LoadResString(2624)),
                  std::string::npos)
            << log;
        EXPECT_EQ(test::ReadBytes(scene), before);
    }
    std::string log;
    const BatchOutcome turned = Logged(Run(ContainerOp::Rotate90, {{{scene}}}), log);
    ASSERT_EQ(turned.items[0].status, BatchItemStatus::Done) << turned.items[0].reason;
    const HDIB image = JpegLoad(Path("out/scene.jpg"), nullptr);
    EXPECT_EQ(DibWidth(image), 16);
    EXPECT_EQ(DibHeight(image), 32);
}

// An output that exists is kept, and its item not processed, unless replacing was asked for: the
// right output of a split as much as the left one, a DAS file, an MPO file, a restored image.
TEST_F(ContainerBatches, ExistingOutputsAreReplacedOnlyOnRequest) {
    const std::string scene = Jpeg("scene.jpg", 1, 64, 16);
    const BatchItem pair = Pair("a", 3);
    const std::string mpo = Path("scene.mpo");
    ASSERT_TRUE(MpoWrite(nullptr, mpo, pair.inputs[0], pair.inputs[1]));
    const struct {
        ContainerOp op;
        BatchItem item;
        const char* existing;  // in "out"
        std::set<std::string> written;
    } cases[] = {
        {ContainerOp::Split, {{scene}}, "scene_r.jpg", {"scene_l.jpg", "scene_r.jpg"}},
        {ContainerOp::Split, {{scene}}, "scene_l.jpg", {"scene_l.jpg", "scene_r.jpg"}},
        {ContainerOp::MakeDas, pair, "a_l.das", {"a_l.das"}},
        {ContainerOp::MpoFromPairs, pair, "a_l.mpo", {"a_l.mpo"}},
        {ContainerOp::RestoreMpo, {{mpo}}, "scene_r.jpg", {"scene_l.jpg", "scene_r.jpg"}},
    };
    for (const auto& c : cases) {
        for (const bool replace : {false, true}) {
            fs::remove_all(Path("out"));
            fs::create_directory(Path("out"));
            const std::vector<uint8_t> old = {'o', 'l', 'd'};
            test::WriteBytes(Path("out/") + c.existing, old);
            ContainerRun run = Run(c.op, {c.item});
            run.replace = replace;
            std::string log;
            const BatchOutcome outcome = Logged(run, log);
            if (replace) {
                EXPECT_EQ(outcome.items[0].status, BatchItemStatus::Done) << c.existing << outcome.items[0].reason;
                EXPECT_EQ(Files("out"), c.written) << c.existing;
                EXPECT_NE(test::ReadBytes(Path("out/") + c.existing), old) << c.existing;
            } else {
                EXPECT_EQ(outcome.items[0].status, BatchItemStatus::NotProcessed) << c.existing;
                EXPECT_EQ(Files("out"), std::set<std::string>{c.existing}) << c.existing;
                EXPECT_EQ(test::ReadBytes(Path("out/") + c.existing), old) << c.existing;
                EXPECT_NE(log.find(LoadResString(2624)), std::string::npos) << log;
                EXPECT_EQ(log.find(LoadResString(2627)), std::string::npos) << log;
            }
        }
    }
}

// Two items that would write one file: the second is not processed, whatever the workers do.
TEST_F(ContainerBatches, TwoItemsNeverWriteOneFile) {
    const BatchItem a = Pair("a", 1);
    fs::create_directory(Path("other"));
    const BatchItem same = {{Jpeg("other/a_l.jpg", 7), a.inputs[1]}};
    std::string log;
    const BatchOutcome outcome = Logged(Run(ContainerOp::Join, {a, same}, 2), log);
    EXPECT_EQ(outcome.items[0].status, BatchItemStatus::Done);
    EXPECT_EQ(outcome.items[1].status, BatchItemStatus::NotProcessed);
}

// MPO files restored into two folders are NAME.jpg in each, into one folder NAME_l.jpg and
// NAME_r.jpg; each holds its view's pixels.
TEST_F(ContainerBatches, MpoRestoreNamesByFolders) {
    const BatchItem pair = Pair("a", 3);
    const std::string mpo = Path("scene.mpo");
    ASSERT_TRUE(MpoWrite(nullptr, mpo, pair.inputs[0], pair.inputs[1]));
    const HDIB views[2] = {JpegLoad(pair.inputs[0], nullptr), JpegLoad(pair.inputs[1], nullptr)};
    const struct {
        const char* rightFolder;
        const char *left, *right;
    } cases[] = {{"right", "out/scene.jpg", "right/scene.jpg"}, {"out", "out/scene_l.jpg", "out/scene_r.jpg"}};
    for (const auto& c : cases) {
        ContainerRun run = Run(ContainerOp::RestoreMpo, {{{mpo}}});
        run.rightFolder = Path(c.rightFolder);
        std::string log;
        const BatchOutcome outcome = Logged(run, log);
        ASSERT_EQ(outcome.items[0].status, BatchItemStatus::Done) << outcome.items[0].reason;
        EXPECT_EQ(outcome.items[0].written, (std::vector<std::string>{Path(c.left), Path(c.right)}));
        EXPECT_TRUE(SameColumns(JpegLoad(Path(c.left), nullptr), 0, views[0], 0, 32)) << c.left;
        EXPECT_TRUE(SameColumns(JpegLoad(Path(c.right), nullptr), 0, views[1], 0, 32)) << c.right;
        EXPECT_EQ(log.rfind("Make MPO File\r\n\r\n" + Entry(1, 1, mpo) + "Résultat : Succès\r\n\r\n", 0), 0u) << log;
    }
    // A file that is no MPO fails with the job's error and leaves nothing.
    fs::remove_all(Path("out"));
    fs::create_directory(Path("out"));
    std::string log;
    ContainerRun run = Run(ContainerOp::RestoreMpo, {{{pair.inputs[0]}}});
    run.rightFolder = Path("right2");
    EXPECT_EQ(Logged(run, log).items[0].status, BatchItemStatus::ReadError);
    EXPECT_NE(log.find(Entry(1, 1, pair.inputs[0]) + "   Error!!!\r\n\r\nTemps de calcul total"), std::string::npos)
        << log;
    EXPECT_TRUE(Files("out").empty());
}

// An MPO made from a parallel side-by-side JPEG has the left half first; from a crossed one, the right
// half.
TEST_F(ContainerBatches, SideBySideToMpoOrdersTheHalves) {
    const std::string scene = Jpeg("scene.jpg", 4, 64, 16);
    const HDIB whole = JpegLoad(scene, nullptr);
    for (const ContainerOp op : {ContainerOp::MpoFromParallel, ContainerOp::MpoFromCrossed}) {
        ContainerRun run = Run(op, {{{scene}}});
        run.replace = true;
        std::string log;
        const BatchOutcome outcome = Logged(run, log);
        ASSERT_EQ(outcome.items[0].status, BatchItemStatus::Done) << outcome.items[0].reason;
        HDIB first, second;
        ASSERT_TRUE(MpoLoadPair(Path("out/scene.mpo"), first, second, nullptr));
        const bool crossed = op == ContainerOp::MpoFromCrossed;
        EXPECT_TRUE(SameColumns(first, 0, whole, crossed ? 32 : 0, 32)) << crossed;
        EXPECT_TRUE(SameColumns(second, 0, whole, crossed ? 0 : 32, 32)) << crossed;
        EXPECT_TRUE(Files("work").empty());  // MPOL.JPG and MPOR.JPG are gone
    }
}

// A DAS file that cannot be made logs "Error  " and no success; the others are made, and restore to
// their source files under their names.
TEST_F(ContainerBatches, DasCreateFailureAndRestore) {
    const BatchItem a = Pair("a", 1), b = Pair("b", 3);
    test::WriteBytes(b.inputs[1], {'n', 'o', 't'});
    std::string log;
    const BatchOutcome outcome = Logged(Run(ContainerOp::MakeDas, {a, b}), log);
    EXPECT_EQ(outcome.items[0].status, BatchItemStatus::Done);
    EXPECT_NE(outcome.items[1].status, BatchItemStatus::Done);
    EXPECT_EQ(Files("out"), std::set<std::string>{"a_l.das"});
    EXPECT_EQ(WithoutTimes(log), "Make DAS File\r\n\r\n" + Entry(1, 2, a.inputs[0]) + "Résultat : Succès\r\n\r\n" +
                                     Entry(2, 2, b.inputs[0]) + "Error  Temps de calcul total : N mS\r\n\r\n");

    ContainerRun restore = Run(ContainerOp::RestoreDas, {{{Path("out/a_l.das")}}});
    restore.folder = Path("left");
    restore.rightFolder = Path("right");
    fs::create_directory(restore.folder);
    std::string restoreLog;
    const BatchOutcome restored = Logged(restore, restoreLog);
    ASSERT_EQ(restored.items[0].status, BatchItemStatus::Done) << restored.items[0].reason;
    EXPECT_EQ(restored.items[0].written, (std::vector<std::string>{Path("left/a_l.jpg"), Path("right/a_r.jpg")}));
    EXPECT_EQ(test::ReadBytes(Path("left/a_l.jpg")), test::ReadBytes(a.inputs[0]));
    EXPECT_EQ(test::ReadBytes(Path("right/a_r.jpg")), test::ReadBytes(a.inputs[1]));
    EXPECT_EQ(WithoutTimes(restoreLog), "Make DAS File\r\n\r\n" + Entry(1, 1, Path("out/a_l.das")) +
                                            "Résultat : Succès\r\n\r\nTemps de calcul total : N mS\r\n\r\n");
}

// A pair job given a file without partner reports it and goes on.
TEST_F(ContainerBatches, PairedItemsAndMissingPartners) {
    Pair("a", 1);
    Pair("b", 3);
    Jpeg("c_l.jpg", 5);
    const std::vector<BatchItem> items =
        PairedItems(dir_, PairTwoByTwo({"a_l.jpg", "a_r.jpg", "b_l.jpg", "b_r.jpg", "c_l.jpg"}));
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[1].inputs, (std::vector<std::string>{Path("b_l.jpg"), Path("b_r.jpg")}));
    EXPECT_EQ(items[2].inputs, std::vector<std::string>{Path("c_l.jpg")});
    const std::vector<BatchItem> right = PairedItems(dir_, {{"a_l.jpg", "x.jpg"}}, Path("right"));
    EXPECT_EQ(right[0].inputs, (std::vector<std::string>{Path("a_l.jpg"), Path("right/x.jpg")}));

    std::string log;
    const BatchOutcome outcome = Logged(Run(ContainerOp::MpoFromPairs, items), log);
    EXPECT_EQ(outcome.items[0].status, BatchItemStatus::Done);
    EXPECT_EQ(outcome.items[1].status, BatchItemStatus::Done);
    EXPECT_EQ(outcome.items[2].status, BatchItemStatus::ReadError);
    EXPECT_NE(log.find(Entry(3, 3, Path("c_l.jpg")) + "   Error!!!\r\n\r\n"), std::string::npos) << log;
    EXPECT_EQ(Files("out"), (std::set<std::string>{"a_l.mpo", "b_l.mpo"}));
}

// Two workers write the files and the log that one worker writes, each with work files of its own.
TEST_F(ContainerBatches, TwoWorkersGiveWhatOneGives) {
    const struct {
        ContainerOp op;
        bool pairs;
    } cases[] = {{ContainerOp::JoinLeftRightLeft, true}, {ContainerOp::MpoFromCrossed, false}};
    for (const auto& c : cases) {
        std::vector<BatchItem> items;
        for (int i = 0; i < 6; ++i) {
            const std::string name = "p" + std::to_string(i);
            items.push_back(c.pairs ? Pair(name, i) : BatchItem{{Jpeg(name + ".jpg", i, 64, 16)}});
        }
        test::WriteBytes(items[3].inputs[0], {'n', 'o', 't'});
        std::string logs[2];
        std::vector<std::vector<uint8_t>> bytes[2];
        for (const int workers : {1, 2}) {
            const BatchOutcome outcome = Logged(Run(c.op, items, workers), logs[workers - 1]);
            EXPECT_EQ(outcome.Failed(), 1);
            for (const BatchItemResult& r : outcome.items) bytes[workers - 1].push_back(test::ReadBytes(r.output));
            EXPECT_TRUE(Files("work").empty());
            fs::remove_all(Path("out"));
            fs::create_directory(Path("out"));
        }
        EXPECT_EQ(WithoutTimes(logs[1]), WithoutTimes(logs[0]));
        ASSERT_EQ(bytes[1], bytes[0]);
        EXPECT_FALSE(bytes[0][0].empty());
        EXPECT_TRUE(bytes[0][3].empty());
    }
}

// A stop ends the run after the item in progress: nothing more is written, and the log says how far
// it got.
TEST_F(ContainerBatches, StopEndsTheRunBetweenItems) {
    std::vector<BatchItem> items;
    for (int i = 0; i < 5; ++i) items.push_back({{Jpeg("s" + std::to_string(i) + ".jpg", i, 64, 16)}});
    JobContext context;
    context.workFolder = Path("work");
    std::string log;
    const auto stopAfterTwo = [&](const std::string& text) {
        log += text;
        if (text.find("\"2/5 ") != std::string::npos) context.stop.Request();
    };
    const BatchOutcome outcome = RunContainerBatch(Run(ContainerOp::Split, items), context, stopAfterTwo);
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(outcome.items[1].status, BatchItemStatus::Done);
    EXPECT_EQ(outcome.items[2].status, BatchItemStatus::Stopped);
    EXPECT_EQ(outcome.Failed(), 0);
    EXPECT_EQ(Files("out"), (std::set<std::string>{"s0_l.jpg", "s0_r.jpg", "s1_l.jpg", "s1_r.jpg"}));
    EXPECT_EQ(log.find("\"3/5 "), std::string::npos) << log;
    EXPECT_NE(log.find(LoadResString(2606) + " (2/5)\r\n\r\nTemps de calcul total : "), std::string::npos) << log;
}

}  // namespace
}  // namespace orv
