// Batch runs: every item converted on a few workers, failures logged and skipped, the log in item
// order.
#include "batch/batch_run.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <set>
#include <thread>

#include "base/strings.h"
#include "formats/exif/exif_reader.h"
#include "formats/jpeg/jpeg_save.h"
#include "test_images.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

class BatchRuns : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = test::TempDir();
        fs::create_directory(Path("out"));
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }

    // NAME_l.jpg and NAME_r.jpg, small and different for each name.
    BatchItem Pair(const std::string& name, int seed) {
        BatchItem item;
        for (int side = 0; side < 2; ++side) {
            const HDIB image = test::MakeImage(32, 24, [=](int x, int y) {
                return uint32_t((x * 7 + y * 3 + side * 40 + seed * 11) & 0xFF) << 16 | uint32_t((x ^ y) & 0xFF) << 8 |
                       uint32_t(side * 200);
            });
            const std::string path = Path(name + (side ? "_r.jpg" : "_l.jpg"));
            EXPECT_TRUE(JpegSave(nullptr, path, image, JpegKind::Colour, 90, JpegSettings()));
            item.inputs.push_back(path);
        }
        return item;
    }

    BatchRun Run(std::vector<BatchItem> items, int workers = 2) const {
        BatchRun run;
        run.items = std::move(items);
        run.job.mode = StereoMode::ColourAnaglyph;
        run.job.render.anaglyph.colourKind = ColourAnaglyphKind::Dubois;
        run.job.offsetX = 2;
        run.job.save.quality = 90;
        run.job.save.date = 1700000000;
        run.outputFolder = Path("out");
        run.extension = ".jpg";
        run.workers = workers;
        run.header = BatchHeader("Files", "Anaglyphe Dubois", "JPG");
        return run;
    }

    std::set<std::string> OutputFolder() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(Path("out"))) names.insert(entry.path().filename().string());
        return names;
    }

    std::string dir_;
};

// The log with the computing times taken out, which differ from run to run.
std::string WithoutTimes(std::string log) { return std::regex_replace(log, std::regex("[0-9]+ mS"), "N mS"); }

BatchOutcome RunLogged(const BatchRun& run, std::string& log, const JobContext& context = {}) {
    return RunBatch(run, context, [&](const std::string& text) { log += text; });
}

// A damaged input and a refused write are logged with their reasons and skipped; the others are
// written, and nothing of the failed ones is left.
TEST_F(BatchRuns, FailuresAreLoggedAndSkipped) {
    std::vector<BatchItem> items = {Pair("a", 1), Pair("b", 2), Pair("c", 3), Pair("d", 4)};
    std::vector<uint8_t> damaged = test::ReadBytes(items[1].inputs[0]);
    damaged.resize(damaged.size() / 3);
    test::WriteBytes(items[1].inputs[0], damaged);
    fs::create_directory(Path("out/c_l.jpg"));  // the output's name is taken by a folder
    BatchRun run = Run(items);
    run.replace = true;
    std::string log;
    const BatchOutcome outcome = RunLogged(run, log);

    ASSERT_EQ(outcome.items.size(), 4u);
    EXPECT_EQ(outcome.items[0].status, BatchItemStatus::Done);
    EXPECT_EQ(outcome.items[1].status, BatchItemStatus::ReadError);
    EXPECT_NE(outcome.items[1].reason.find(items[1].inputs[0]), std::string::npos) << outcome.items[1].reason;
    EXPECT_EQ(outcome.items[2].status, BatchItemStatus::WriteError);
    EXPECT_EQ(outcome.items[3].status, BatchItemStatus::Done) << outcome.items[3].reason;
    EXPECT_EQ(outcome.Failed(), 2);
    EXPECT_FALSE(outcome.stopped);
    EXPECT_EQ(OutputFolder(), (std::set<std::string>{"a_l.jpg", "c_l.jpg", "d_l.jpg"}));

    const size_t header = log.find("Input:Files-> Output:Anaglyphe Dubois [JPG]\r\n\r\n");
    const size_t first = log.find("\"1/4 Entrée(" + items[0].inputs[0] + ")\"->Sortie(" + Path("out/a_l.jpg") + ")\r\n");
    const size_t second = log.find("\"2/4 Entrée(" + items[1].inputs[0] + ")\"\r\n" + outcome.items[1].reason + "\r\n" +
                                   LoadResString(2619));
    const size_t third = log.find("\"3/4 Entrée(" + items[2].inputs[0] + ")\"->Sortie(" + Path("out/c_l.jpg") + ")\r\n" +
                                  outcome.items[2].reason + "\r\n" + LoadResString(2626));
    const size_t fourth = log.find("\"4/4 Entrée(");
    const size_t total = log.find("Temps de calcul total : ");
    EXPECT_EQ(header, 0u) << log;
    EXPECT_LT(first, second) << log;
    EXPECT_LT(second, third) << log;
    EXPECT_LT(third, fourth) << log;
    EXPECT_LT(fourth, total) << log;
    EXPECT_NE(total, std::string::npos) << log;
    EXPECT_NE(log.find("Résultat : Succès (Temps de calcul : "), std::string::npos) << log;
}

// Two workers write the bytes and the log that one worker writes, whichever item ends first.
TEST_F(BatchRuns, TwoWorkersGiveWhatOneGives) {
    std::vector<BatchItem> items;
    for (int i = 0; i < 6; ++i) items.push_back(Pair("p" + std::to_string(i), i));
    test::WriteBytes(items[3].inputs[1], {'n', 'o', 't'});
    std::string logs[2];
    std::vector<std::vector<uint8_t>> bytes[2];
    for (int workers : {1, 2}) {
        const BatchOutcome outcome = RunLogged(Run(items, workers), logs[workers - 1]);
        EXPECT_EQ(outcome.Failed(), 1);
        for (const BatchItemResult& r : outcome.items) bytes[workers - 1].push_back(test::ReadBytes(r.output));
        fs::remove_all(Path("out"));
        fs::create_directory(Path("out"));
    }
    EXPECT_EQ(WithoutTimes(logs[1]), WithoutTimes(logs[0]));
    ASSERT_EQ(bytes[1], bytes[0]);
    EXPECT_FALSE(bytes[0][0].empty());
    EXPECT_TRUE(bytes[0][3].empty());
}

// A stop ends the run after the item in progress; nothing more is written, and the log says how far
// it got.
TEST_F(BatchRuns, StopEndsTheRunBetweenItems) {
    std::vector<BatchItem> items;
    for (int i = 0; i < 5; ++i) items.push_back(Pair("s" + std::to_string(i), i));
    JobContext context;
    std::string log;
    const BatchOutcome outcome = RunBatch(Run(items, 1), context, [&](const std::string& text) {
        log += text;
        if (text.find("\"2/5 ") != std::string::npos) context.stop.Request();
    });
    EXPECT_TRUE(outcome.stopped);
    EXPECT_EQ(outcome.items[1].status, BatchItemStatus::Done);
    EXPECT_EQ(outcome.items[2].status, BatchItemStatus::Stopped);
    EXPECT_EQ(outcome.Failed(), 0);
    EXPECT_EQ(OutputFolder(), (std::set<std::string>{"s0_l.jpg", "s1_l.jpg"}));
    EXPECT_EQ(log.find("\"3/5 "), std::string::npos) << log;
    EXPECT_NE(log.find(LoadResString(2606) + " (2/5)\r\n\r\nTemps de calcul total : "), std::string::npos) << log;
}

// A stop in the middle of items ends them within a moment, and they leave no file.
TEST_F(BatchRuns, StopWithinItemsLeavesNoFile) {
    std::vector<BatchItem> items;
    for (int i = 0; i < 6; ++i) items.push_back(Pair("t" + std::to_string(i), i));
    BatchRun run = Run(items);
    run.job.resizeWidth = 4000, run.job.resizeHeight = 3000;  // long enough to be stopped in the middle
    JobContext context;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        context.stop.Request();
    });
    const auto start = std::chrono::steady_clock::now();
    std::string log;
    const BatchOutcome outcome = RunLogged(run, log, context);
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_TRUE(outcome.stopped);
    std::set<std::string> done;  // the folder holds these and nothing else (no temporary file of a write)
    for (const BatchItemResult& r : outcome.items)
        if (r.status == BatchItemStatus::Done) done.insert(fs::path(r.output).filename().string());
    EXPECT_LT(done.size(), items.size());
    EXPECT_EQ(OutputFolder(), done);
    EXPECT_NE(log.find(LoadResString(2606)), std::string::npos) << log;
}

TEST(BatchNames, OutputNameIsFolderPrefixInputAndExtension) {
    const struct {
        const char *folder, *prefix, *input, *extension, *output;
    } cases[] = {
        {"out", "", "/in/x_l.jpg", ".jpg", "out/x_l.jpg"},
        {"out/", "3d_", "/in/scene.mpo", ".mpo", "out/3d_scene.mpo"},
        {"/o", "", "a.b.JPG", ".png", "/o/a.b.png"},
        {"/o", "", "/in.d/noext", ".bmp", "/o/noext.bmp"},
    };
    for (const auto& c : cases) EXPECT_EQ(BatchOutputName(c.folder, c.prefix, c.input, c.extension), c.output) << c.input;
}

// The side letter pairs files from the list or beside them on disk, the left one first; other files
// are items of their own.
TEST_F(BatchRuns, PairsBySideLetter) {
    Pair("a", 1);
    Pair("b", 2);
    test::WriteBytes(Path("c_l.jpg"), {1});
    test::WriteBytes(Path("scene.mpo"), {1});
    const std::vector<BatchItem> items =
        PairBySideLetter({Path("a_r.jpg"), Path("scene.mpo"), Path("a_l.jpg"), Path("b_l.jpg"), Path("c_l.jpg")});
    const std::vector<std::vector<std::string>> expected = {
        {Path("a_l.jpg"), Path("a_r.jpg")}, {Path("scene.mpo")}, {Path("b_l.jpg"), Path("b_r.jpg")}, {Path("c_l.jpg")}};
    ASSERT_EQ(items.size(), expected.size());
    for (size_t i = 0; i < items.size(); ++i) EXPECT_EQ(items[i].inputs, expected[i]) << i;
}

// An output that is an input of the run is never written; one that exists is kept unless replacing
// is asked for.
TEST_F(BatchRuns, OutputsThatExistOrAreInputs) {
    const BatchItem a = Pair("a", 1), b = Pair("b", 2);
    const std::vector<uint8_t> input = test::ReadBytes(a.inputs[0]);
    test::WriteBytes(Path("out/b_l.jpg"), {'o', 'l', 'd'});
    for (bool replace : {false, true}) {
        BatchRun run = Run({a}, 1);
        run.outputFolder = dir_;  // a_l.jpg would be written over itself
        run.replace = replace;
        std::string log;
        BatchOutcome outcome = RunLogged(run, log);
        EXPECT_EQ(outcome.items[0].status, BatchItemStatus::NotProcessed) << replace;
        EXPECT_NE(log.find(LoadResString(2624)), std::string::npos) << log;
        EXPECT_EQ(test::ReadBytes(a.inputs[0]), input);

        run = Run({b}, 1);
        run.replace = replace;
        outcome = RunLogged(run, log);
        EXPECT_EQ(outcome.items[0].status, replace ? BatchItemStatus::Done : BatchItemStatus::NotProcessed);
        EXPECT_EQ(test::ReadBytes(Path("out/b_l.jpg")) == std::vector<uint8_t>({'o', 'l', 'd'}), !replace);
    }
    // Two inputs that give one output: the second is not processed.
    BatchRun run = Run({Pair("c", 3), BatchItem{{Path("c_l.jpg"), Path("b_r.jpg")}}});
    const BatchOutcome outcome = RunBatch(run, {}, {});
    EXPECT_EQ(outcome.items[0].status, BatchItemStatus::Done);
    EXPECT_EQ(outcome.items[1].status, BatchItemStatus::NotProcessed);
}

// The EXIF DateTime (IFD0) of the first image of a file, or empty.
std::string ExifDateTime(const std::string& path) {
    const std::vector<uint8_t> bytes = test::ReadBytes(path);
    TiffView view;
    if (!ExifFindInJpeg(bytes.data(), bytes.size(), view)) return {};
    const std::vector<ExifIfd> chain = ExifReadChain(view, view.firstIfd, 1);
    const ExifEntry* entry = chain.empty() ? nullptr : ExifFind(chain[0], 0x0132);
    if (!entry || !entry->valueInside || entry->count < 19) return {};
    return std::string(reinterpret_cast<const char*>(view.data + entry->valueOffset), 19);
}

// MPO outputs are dated a second apart in item order, and stay at 23:59:59 past the end of the first
// one's day, whichever worker writes them.
TEST_F(BatchRuns, MpoDatesFollowTheItemsAndStopAtMidnight) {
    std::vector<BatchItem> items;
    for (int i = 0; i < 10; ++i) items.push_back(Pair("m" + std::to_string(i), i));
    std::tm start {};
    start.tm_year = 2024 - 1900, start.tm_mon = 2, start.tm_mday = 9;
    start.tm_hour = 23, start.tm_min = 59, start.tm_sec = 55;
    start.tm_isdst = -1;
    BatchRun run = Run(items, 2);
    run.job.mode.reset();
    run.extension = ".mpo";
    run.job.save.date = mktime(&start);
    const BatchOutcome outcome = RunBatch(run, {}, {});
    const char* seconds[] = {"55", "56", "57", "58", "59", "59", "59", "59", "59", "59"};
    for (size_t i = 0; i < items.size(); ++i) {
        ASSERT_EQ(outcome.items[i].status, BatchItemStatus::Done) << outcome.items[i].reason;
        EXPECT_EQ(ExifDateTime(outcome.items[i].output), std::string("2024:03:09 23:59:") + seconds[i]) << i;
    }
}

}  // namespace
}  // namespace orv

namespace orv {
namespace {

// A pair automatic alignment cannot align (flat images, no details to match) is skipped with the
// points it found when the run asks for aligned pairs only.
TEST_F(BatchRuns, APairThatCannotBeAlignedIsSkipped) {
    BatchItem flat;
    for (const char* side : {"f_l.jpg", "f_r.jpg"}) {
        ASSERT_TRUE(JpegSave(nullptr, Path(side), test::MakeImage(64, 48, [](int, int) { return 0x808080u; }),
                             JpegKind::Colour, 90, JpegSettings()));
        flat.inputs.push_back(Path(side));
    }
    BatchRun run = Run({flat, Pair("g", 1)}, 1);
    run.job.autoAlign = AutoAlignSettings();
    run.job.alignOrFail = true;
    fs::create_directory(Path("work"));
    JobContext context;
    context.workFolder = Path("work");
    std::string log;
    const BatchOutcome outcome = RunLogged(run, log, context);
    EXPECT_EQ(outcome.items[0].status, BatchItemStatus::ReadError);
    EXPECT_EQ(outcome.items[0].tooFewPoints, 0);
    EXPECT_NE(log.find("\"1/2 Entrée(" + flat.inputs[0] + ")\" -> Auto adjustment error! (0) \r\n\r\n\"2/2"),
              std::string::npos) << log;
    EXPECT_FALSE(fs::exists(Path("out/f_l.jpg")));
}

}  // namespace
}  // namespace orv
