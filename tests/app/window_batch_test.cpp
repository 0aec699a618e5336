// The multi-conversion dialog from the window, without a screen: the panel's values become the run's
// recipe, the run goes on its own thread while the dialog answers, its log shows in the progress
// dialog, and it can be stopped.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <filesystem>

#include "app/ui/batch_progress_dialog.h"
#include "app/ui/container_batch_dialog.h"
#include "app/ui/lenticular_dialog.h"
#include "app/ui/main_window.h"
#include "app/ui/multi_conversion_dialog.h"
#include "batch/recipe_file.h"
#include "formats/jpeg/jpeg_load.h"
#include "formats/jpeg/jpeg_save.h"
#include "image/bmp.h"
#include "offscreen_app.h"
#include "platform/auto_align_store.h"
#include "platform/settings_store.h"
#include "stereo/render_settings.h"
#include "test_images.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// Each test starts from a fresh temporary folder, with the settings file moved into it and six
// side-by-side JPEGs in "in"; the dialogs are built by each test itself.
class WindowBatchTest : public ::testing::Test {
protected:
    // Runs once for the whole suite, before any test, so that every widget built later has an
    // application object even though no screen exists.
    static void SetUpTestSuite() { test::UseOffscreenApplication(); }
    void SetUp() override {
        dir_ = test::TempDir();
        // Every RegRead/RegWrite in these tests, such as the remembered recipe file or the print
        // width, goes to this file inside the test's own folder, so one test's values do not reach
        // the next.
        SetSettingsFile(dir_ + "/settings.conf");
        // "in" holds the pictures to convert; "work" is passed to every dialog as its work folder.
        fs::create_directories(dir_ + "/in");
        fs::create_directories(dir_ + "/work");
        // Side-by-side pictures: the left half brighter than the right one.
        for (int i = 0; i < 6; ++i) {
            // The lambda captures i by value. (y + i) & 7 adds 0 to 7 to the low byte: for i = 2
            // and y = 7 it adds 9 & 7 = 1. Each file and each row therefore differs a little,
            // while the left half (x < 16) stays brighter than the right.
            const HDIB image = test::MakeImage(32, 12, [=](int x, int y) {
                return (x < 16 ? 0xC08040u : 0x406080u) + uint32_t((y + i) & 7);
            });
            // Saved as colour JPEGs at quality 90 with default JPEG settings; the multi-conversion
            // tests below read these six files.
            ASSERT_TRUE(JpegSave(nullptr, dir_ + "/in/s" + std::to_string(i) + ".jpg", image, JpegKind::Colour, 90,
                                 JpegSettings()));
        }
    }
    // Undoes the redirection made in SetUp, after the test's dialogs are gone.
    void TearDown() override { SetSettingsFile(""); }

    // The static_cast is unchecked: the id must name a button. click() runs the same handlers a
    // user's click would.
    static void Click(MultiConversionDialog& dialog, int id) { static_cast<QAbstractButton*>(dialog.Control(id))->click(); }
    // setText emits textChanged, so the dialog reacts as if the text were typed; the id must name
    // a line edit.
    static void Type(MultiConversionDialog& dialog, int id, const char* text) {
        static_cast<QLineEdit*>(dialog.Control(id))->setText(text);
    }
    // Waits for the run to end while the dialog's events go on.
    static bool Finished(MultiConversionDialog& dialog) {
        // qWaitFor keeps processing events while it polls, so the worker thread's messages reach
        // the dialog. It gives up after 20 seconds and returns false, so a stuck run fails the
        // test instead of hanging it.
        return QTest::qWaitFor([&] { return dialog.LastOutcome().has_value(); }, 20000);
    }

    std::string dir_;
};

TEST_F(WindowBatchTest, APanelRecipeConvertsAllFilesAndLogsThem) {
    Recipe recipe;
    // The folder does not exist yet, so Convert first asks whether to create it; that is the first
    // of the two answers counted below.
    recipe.OutputFolder = dir_ + "/new/out";  // made once the user agrees
    MultiConversionDialog dialog(nullptr, recipe, RenderSettings(), dir_ + "/work", "");
    std::vector<std::string> asked;
    // Replaces the dialog's questions: each text is recorded and answered yes. The second argument
    // is ignored.
    dialog.answerForTests = [&](const std::string& text, const std::string&) {
        asked.push_back(text);
        return true;
    };
    // The file list then shows the six pictures in "in", and the run takes all of them.
    dialog.setDirectory(QString::fromStdString(dir_ + "/in"));
    Click(dialog, 3097);  // side by side
    static_cast<QComboBox*>(dialog.Control(3633))->setCurrentIndex(15);  // Dubois
    Type(dialog, 3282, "ana_");
    // The sample line uses a fixed example name, not a real file, to show what the prefix typed
    // just above produces.
    EXPECT_EQ(static_cast<QLabel*>(dialog.Control(3283))->text().toStdString(), " img001.jpg ---> ana_img001.jpg");

    // Convert returns once the run has started on its own thread, so the results are read only
    // after Finished.
    ASSERT_TRUE(dialog.Convert(true));
    ASSERT_TRUE(Finished(dialog));
    ASSERT_EQ(asked.size(), 2u);  // the folder to make, then the start
    // The start question states the number of files: the six written by SetUp.
    EXPECT_NE(asked[1].find("[6] fichiers"), std::string::npos) << asked[1];
    EXPECT_EQ(dialog.LastOutcome()->Failed(), 0);
    // Each output keeps its source name behind the prefix: s0.jpg becomes ana_s0.jpg in the folder
    // made at the user's request.
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(fs::exists(dir_ + "/new/out/ana_s" + std::to_string(i) + ".jpg")) << i;

    BatchProgressDialog* progress = dialog.Progress();
    ASSERT_TRUE(progress);
    const std::string log = progress->Log()->toPlainText().toStdString();
    // rfind with position 0 returns 0 only when the log begins with this header line, so this is a
    // starts-with test.
    EXPECT_EQ(log.rfind("Input:Côte-à-Côte-> Output:Anaglyphe Dubois [JPG]", 0), 0u) << log;
    EXPECT_LT(log.find("1/6 Entrée"), log.find("6/6 Entrée")) << log;
    EXPECT_NE(log.find("Temps de calcul total"), std::string::npos) << log;
    // The end: "Sortir" and "Retour", no "Stop".
    EXPECT_FALSE(progress->StopButton()->isVisibleTo(progress));
    EXPECT_TRUE(progress->ExitButton()->isVisibleTo(progress));
    EXPECT_TRUE(progress->ReturnButton()->isVisibleTo(progress));
    EXPECT_EQ(progress->windowTitle().toStdString(), "Conversion multiple");

    // A second run into the same folder asks before replacing each file; No leaves it as it was.
    const auto before = fs::last_write_time(dir_ + "/new/out/ana_s0.jpg");
    int replaceQuestions = 0;
    // Questions other than the replace question get yes. The counter makes the first replace
    // question return false (1 != 1) and every later one true.
    dialog.answerForTests = [&](const std::string& text, const std::string&) {
        if (text.find("existe déjà") == std::string::npos) return true;
        return ++replaceQuestions != 1;  // no for the first file only
    };
    ASSERT_TRUE(dialog.Convert(true));
    ASSERT_TRUE(Finished(dialog));
    // Every file already exists from the first run, so one question is asked for each of the six.
    EXPECT_EQ(replaceQuestions, 6);
    EXPECT_EQ(fs::last_write_time(dir_ + "/new/out/ana_s0.jpg"), before);
    // The refused file is reported as not processed, while the next one, answered yes, is
    // rewritten.
    EXPECT_EQ(dialog.LastOutcome()->items[0].status, BatchItemStatus::NotProcessed);
    EXPECT_EQ(dialog.LastOutcome()->items[1].status, BatchItemStatus::Done);
}

TEST_F(WindowBatchTest, TheRecipeRoundTripsThroughTheSettingFileButtons) {
    Recipe recipe;
    // Every field below is set away from its default, so the comparisons show each one surviving
    // the panel and the file.
    recipe.InputFileType = kInputSeparateFiles;
    recipe.OutputFileType = 20;
    recipe.OutputFileExt = kOutputPng;
    recipe.GammaOn = 1;
    // Gamma is kept in hundredths: 150 appears on the panel as "1.50", and typing "2.5" gives 250.
    recipe.Gamma_L = 150;
    recipe.Resize = 1;
    recipe.ResizeWidth = 1024;
    recipe.ResizeHeight = 768;
    recipe.Absolute = 1;
    recipe.Absolute1 = 1;
    recipe.FilePrefix = "x_";
    recipe.OutputFolder = dir_ + "/out";
    MultiConversionDialog dialog(nullptr, recipe, RenderSettings(), dir_ + "/work", "");
    // TakeRecipe reads the panel back into a recipe; equality shows that the panel loses nothing
    // it was given.
    EXPECT_EQ(dialog.TakeRecipe(), recipe);
    // Replaces the file chooser: every request gets this path.
    dialog.chooseForTests = [&](const std::string&) { return dir_ + "/r.mcv"; };
    Click(dialog, 3062);
    // Saving also stores the file's name in the settings, which is where the later restore looks
    // for it.
    EXPECT_EQ(RegReadString("MultiSettingFileName"), dir_ + "/r.mcv");
    // Read back over a default recipe, the file gives exactly the recipe that was saved.
    EXPECT_EQ(LoadRecipe(dir_ + "/r.mcv", Recipe(), nullptr), recipe);

    // Changed on the panel, then restored from the file.
    Click(dialog, 3097);
    Type(dialog, 3116, "2.5");
    EXPECT_EQ(dialog.TakeRecipe().Gamma_L, 250);
    // Changing the input type keeps the chosen PNG output.
    EXPECT_EQ(dialog.TakeRecipe().OutputFileExt, kOutputPng);
    // Loading from the remembered file overwrites both changes; the gamma text is rewritten with
    // two decimals.
    Click(dialog, 3065);
    EXPECT_EQ(dialog.TakeRecipe(), recipe);
    EXPECT_EQ(static_cast<QLineEdit*>(dialog.Control(3116))->text().toStdString(), "1.50");
}

// Automatic alignment runs with the settings as they are when it is ticked, or once they are edited;
// it and the fixed values exclude each other.
TEST_F(WindowBatchTest, AutomaticAlignmentTakesTheStoredSettings) {
    AutoAlignSettings settings = LoadAutoAlignSettings();
    StoredAutoAlign stored = StoredAutoAlignFrom(settings);
    stored.deviation = 250;
    // The deviation is stored before the dialog exists, so the dialog has to read it from the
    // store when automatic alignment is ticked.
    SaveAutoAlignSettings(AutoAlignSettingsFrom(stored));
    Recipe recipe;
    recipe.ValueAlignOn = 1;
    MultiConversionDialog dialog(nullptr, recipe, RenderSettings(), dir_ + "/work", "");
    // After this click the recipe reports AutoAlignment 1 and ValueAlignOn 0 although the recipe
    // passed in had ValueAlignOn 1: the two exclude each other.
    Click(dialog, 3439);
    EXPECT_EQ(dialog.TakeRecipe().AutoAlignment, 1);
    EXPECT_EQ(dialog.TakeRecipe().ValueAlignOn, 0);
    EXPECT_EQ(dialog.TakeRecipe().AutoAlignDeviation, 250);
    int edited = 0;
    // Replaces the settings dialog: the hook counts its calls and stores a new deviation, as a
    // user's edit would.
    dialog.editAlignSettings = [&] {
        ++edited;
        stored.deviation = 180;
        SaveAutoAlignSettings(AutoAlignSettingsFrom(stored));
    };
    Click(dialog, 3068);
    EXPECT_EQ(edited, 1);
    // The new value, 180, is read back from the store after the edit.
    EXPECT_EQ(dialog.TakeRecipe().AutoAlignDeviation, 180);
    Click(dialog, 3109);
    EXPECT_EQ(dialog.TakeRecipe().AutoAlignment, 0);
}

TEST_F(WindowBatchTest, MpoKeepsTheSeparateImagesAndDasHidesTheArrangement) {
    Recipe recipe;
    recipe.InputFileType = kInputSeparateFiles;
    recipe.OutputFolder = dir_ + "/out";
    MultiConversionDialog dialog(nullptr, recipe, RenderSettings(), dir_ + "/work", "");
    std::vector<std::string> told;
    dialog.answerForTests = [&](const std::string& text, const std::string&) {
        told.push_back(text);
        return true;
    };
    // The output formats and the arrangements, reached by their control ids.
    auto* formats = static_cast<QComboBox*>(dialog.Control(3634));
    auto* arrangements = static_cast<QComboBox*>(dialog.Control(3633));
    formats->setCurrentIndex(formats->findText("MPO"));
    // setCurrentIndex does not emit activated, which Qt sends only for a user's choice, so the
    // signal is emitted by hand to run the dialog's handler.
    emit formats->activated(formats->currentIndex());
    // Choosing MPO switches the arrangement to separate files.
    EXPECT_EQ(arrangements->currentIndex(), kArrangementSeparateFiles);
    arrangements->setCurrentIndex(15);
    emit arrangements->activated(15);
    // Any other arrangement is refused and set back, with one message to the user.
    EXPECT_EQ(arrangements->currentIndex(), kArrangementSeparateFiles);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0], "Pour la sortie de type MPO, il faut sélectionner Indépendant(G/D)!");

    formats->setCurrentIndex(formats->findText("DAS"));
    emit formats->activated(formats->currentIndex());
    // For DAS the arrangement list is hidden, and control 1427 is shown in its place.
    EXPECT_FALSE(arrangements->isVisibleTo(&dialog));
    EXPECT_TRUE(dialog.Control(1427)->isVisibleTo(&dialog));
    // Leaving separate files takes DAS away.
    Click(dialog, 3097);
    // After the input type changes, DAS is no longer offered and the format falls back to JPG.
    EXPECT_EQ(formats->currentText().toStdString(), "JPG");
    EXPECT_TRUE(arrangements->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.Control(1424)->isVisibleTo(&dialog));
}

TEST_F(WindowBatchTest, StopEndsTheRunBetweenItems) {
    // Enough large items that the run is still going when Stop is pressed.
    for (int i = 0; i < 12; ++i) {
        // Twelve large pictures join the six from SetUp, giving 18 items in all, which is why the
        // log counts "/18".
        const HDIB image = test::MakeImage(1600, 600, [=](int x, int y) { return uint32_t(x * 3 + y + i) * 0x010203u; });
        ASSERT_TRUE(JpegSave(nullptr, dir_ + "/in/big" + std::to_string(i) + ".jpg", image, JpegKind::Colour, 90,
                             JpegSettings()));
    }
    Recipe recipe;
    recipe.OutputFolder = dir_ + "/out";
    recipe.OutputFileType = 15;
    recipe.SharpenOn = 1;
    recipe.Sharpen = 30;
    fs::create_directories(dir_ + "/out");
    MultiConversionDialog dialog(nullptr, recipe, RenderSettings(), dir_ + "/work", "");
    dialog.answerForTests = [](const std::string&, const std::string&) { return true; };
    dialog.setDirectory(QString::fromStdString(dir_ + "/in"));
    ASSERT_TRUE(dialog.Convert(true));
    BatchProgressDialog* progress = dialog.Progress();
    // Stop is pressed only once the first item has appeared in the log, so the run has begun.
    ASSERT_TRUE(QTest::qWaitFor([&] { return progress->Log()->toPlainText().contains("1/18"); }, 20000));
    progress->StopButton()->click();
    ASSERT_TRUE(Finished(dialog));
    // The outcome records that the run was stopped rather than completed.
    EXPECT_TRUE(dialog.LastOutcome()->stopped);
    const std::string log = progress->Log()->toPlainText().toStdString();
    EXPECT_NE(log.find("Arrêt après la fin du traitement en cours."), std::string::npos) << log;
    // The last item is never reached.
    EXPECT_EQ(log.find("18/18 Entrée"), std::string::npos) << log;
    // Every file written is whole: each item stopped wrote nothing.
    for (const auto& entry : fs::directory_iterator(dir_ + "/out"))
        EXPECT_EQ(test::ReadBytes(entry.path().string()).back(), 0xD9) << entry.path();
}

// The container jobs take their direction from the file type shown: side-by-side JPEGs made into MPO
// files, then those taken apart into a left and a right folder.
TEST_F(WindowBatchTest, ContainerJobsFollowTheFileTypeShown) {
    // Built on the MPO panel, with "mpo" as its destination folder.
    ContainerBatchDialog make(nullptr, ContainerPanel::Mpo, dir_ + "/work", dir_ + "/mpo");
    std::vector<std::string> asked;
    make.answerForTests = [&](const std::string& text, const std::string&) {
        asked.push_back(text);
        return true;
    };
    make.setDirectory(QString::fromStdString(dir_ + "/in"));
    EXPECT_EQ(make.windowTitle().toStdString(), "Créer des fichiers MPO (JPEG ---> MPO)");
    // With the file type shown at first, the job makes MPO files from side-by-side JPEGs.
    EXPECT_EQ(make.Op(), ContainerOp::MpoFromParallel);
    EXPECT_FALSE(make.Control(1411)->isVisibleTo(&make));  // one destination
    ASSERT_TRUE(make.Convert(true));
    // Waits in the same way as Finished, which only accepts a multi-conversion dialog.
    ASSERT_TRUE(QTest::qWaitFor([&] { return make.LastOutcome().has_value(); }, 20000));
    EXPECT_EQ(make.LastOutcome()->Failed(), 0);
    ASSERT_EQ(asked.size(), 2u);  // the folder to make, then the start
    EXPECT_NE(asked[1].find("[6] fichiers sélectionnés [MPO]"), std::string::npos) << asked[1];
    // Each MPO keeps the name of its JPEG: s0.jpg becomes s0.mpo.
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(fs::exists(dir_ + "/mpo/s" + std::to_string(i) + ".mpo")) << i;
    EXPECT_EQ(make.Progress()->Log()->toPlainText().toStdString().rfind("Make MPO File", 0), 0u);

    ContainerBatchDialog restore(nullptr, ContainerPanel::Mpo, dir_ + "/work", dir_ + "/left");
    restore.answerForTests = [](const std::string&, const std::string&) { return true; };
    restore.setDirectory(QString::fromStdString(dir_ + "/mpo"));
    // Choosing file type 3 changes the job to restoring, and with it the title and the destination
    // fields.
    restore.SelectFileType(3);
    EXPECT_EQ(restore.Op(), ContainerOp::RestoreMpo);
    EXPECT_EQ(restore.windowTitle().toStdString(), "Restaurer des fichiers MPO (MPO ---> JPEG)");
    EXPECT_TRUE(restore.Control(1411)->isVisibleTo(&restore));  // a left and a right folder
    static_cast<QLineEdit*>(restore.Control(1411))->setText(QString::fromStdString(dir_ + "/right"));
    ASSERT_TRUE(restore.Convert(true));
    ASSERT_TRUE(QTest::qWaitFor([&] { return restore.LastOutcome().has_value(); }, 20000));
    EXPECT_EQ(restore.LastOutcome()->Failed(), 0);
    EXPECT_TRUE(fs::exists(dir_ + "/left/s0.jpg"));
    // Each MPO is split into two JPEGs with the same name, one in the left folder and one in the
    // right.
    EXPECT_TRUE(fs::exists(dir_ + "/right/s0.jpg"));
}

// The job on series of single images: each file cropped and written alone, the pair's controls hidden.
TEST_F(WindowBatchTest, ASeriesOfSingleImagesIsCroppedOneByOne) {
    Recipe recipe;
    recipe.InputFileType = kInputSeparateFiles;
    // The series job offers five formats, and GIF is not among them, so the panel shows JPG.
    recipe.OutputFileExt = kOutputGif;  // not offered for series: JPG
    recipe.OutputFileType = 15;
    // The crop keeps columns 4 to 14 and rows 2 to 8 of each 32 x 12 picture: 14 - 4 = 10 wide and
    // 8 - 2 = 6 high, all within the brighter half, where x < 16.
    recipe.Crop = 1;
    recipe.CropLeft = 4;
    recipe.CropTop = 2;
    recipe.CropRight = 14;
    recipe.CropBottom = 8;
    recipe.OutputFolder = dir_ + "/series";
    fs::create_directories(recipe.OutputFolder);
    MultiConversionDialog dialog(nullptr, recipe, RenderSettings(), dir_ + "/work", "", PanelJob::Series);
    dialog.answerForTests = [](const std::string&, const std::string&) { return true; };
    dialog.setDirectory(QString::fromStdString(dir_ + "/in"));
    // The controls that only concern a pair are hidden for a series.
    EXPECT_FALSE(dialog.Control(3097)->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.Control(3633)->isVisibleTo(&dialog));
    EXPECT_FALSE(dialog.Control(3439)->isVisibleTo(&dialog));
    EXPECT_EQ(static_cast<QComboBox*>(dialog.Control(3634))->count(), 5);
    EXPECT_EQ(static_cast<QComboBox*>(dialog.Control(3634))->currentText().toStdString(), "JPG");
    ASSERT_TRUE(dialog.Convert(true));
    ASSERT_TRUE(Finished(dialog));
    EXPECT_EQ(dialog.LastOutcome()->Failed(), 0);
    // Each picture is the part of its file only: 10 x 6 pixels of its left (brighter) half.
    const std::vector<uint8_t> bytes = test::ReadBytes(dir_ + "/series/s0.jpg");
    int width = 0, height = 0, orientation = 0;
    // Reads the width, height and orientation from the file's bytes and returns false if it
    // cannot.
    ASSERT_TRUE(JpegPeekSize(bytes.data(), bytes.size(), &width, &height, &orientation));
    EXPECT_EQ(width, 10);
    EXPECT_EQ(height, 6);
    EXPECT_EQ(dialog.Progress()->Log()->toPlainText().toStdString().rfind("Input:Images Multiples-> Output:Image unique [JPG]", 0), 0u);
}

// The alignments of a series show only the format, the output and the alignment's settings; lined up
// against the first image, three shots of one scene come out cut to the same part of it.
TEST_F(WindowBatchTest, ASeriesIsLinedUpAgainstItsFirstImageOrOneByOne) {
    fs::create_directories(dir_ + "/discs");
    // Three views of one scene, each moved by its own (x, y) shift.
    const std::pair<int, int> moves[] = {{0, 0}, {12, 5}, {-8, 3}};
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(BmpSave(nullptr, dir_ + "/discs/d" + std::to_string(i) + ".bmp",
                            test::DiscScene(600, 400, moves[i].first, moves[i].second)));
    Recipe recipe;
    recipe.OutputFileExt = kOutputBmp;
    recipe.Crop = 1;  // a step of the other jobs: not taken here
    recipe.OutputFolder = dir_ + "/lined";
    recipe.FilePrefix = "a_";
    fs::create_directories(recipe.OutputFolder);
    {
        MultiConversionDialog dialog(nullptr, recipe, RenderSettings(), dir_ + "/work", "", PanelJob::SeriesOneByOne);
        EXPECT_EQ(dialog.windowTitle().toStdString(), "Ajustement auto rotation (une par une)");
        EXPECT_TRUE(dialog.Control(1395)->isVisibleTo(&dialog));
        EXPECT_TRUE(dialog.Control(3068)->isVisibleTo(&dialog));
        EXPECT_FALSE(dialog.Control(3266)->isVisibleTo(&dialog));  // crop
        EXPECT_FALSE(dialog.Control(3097)->isVisibleTo(&dialog));
    }
    MultiConversionDialog dialog(nullptr, recipe, RenderSettings(), dir_ + "/work", "", PanelJob::SeriesToFirst);
    dialog.answerForTests = [](const std::string&, const std::string&) { return true; };
    dialog.setDirectory(QString::fromStdString(dir_ + "/discs"));
    EXPECT_EQ(dialog.windowTitle().toStdString(), "Alignement auto (réf : 1ère image)");
    EXPECT_FALSE(dialog.Control(1395)->isVisibleTo(&dialog));
    // When lining up against the first image, both the control 1395, shown in the one-by-one job,
    // and the arrangement list are hidden.
    EXPECT_FALSE(dialog.Control(3633)->isVisibleTo(&dialog));
    ASSERT_TRUE(dialog.Convert(true));
    ASSERT_TRUE(Finished(dialog));
    EXPECT_EQ(dialog.LastOutcome()->Failed(), 0);
    const std::string log = dialog.Progress()->Log()->toPlainText().toStdString();
    EXPECT_EQ(log.rfind("Input:Images Multiples-> Output:Alignement auto (réf : 1ère image) [BMP]", 0), 0u) << log;
    EXPECT_NE(log.find("Result : Successful("), std::string::npos) << log;
    int width[3] = {}, height[3] = {};
    for (int i = 0; i < 3; ++i) {
        // Each output carries the prefix and is read back to compare sizes.
        const HDIB image = BmpLoad(dir_ + "/lined/a_d" + std::to_string(i) + ".bmp");
        ASSERT_TRUE(image) << i;
        width[i] = DibWidth(image);
        height[i] = DibHeight(image);
    }
    EXPECT_NEAR(width[0], 580, 3);  // 20 columns and 8 rows less than the shots
    EXPECT_NEAR(height[0], 392, 3);
    // All three outputs are cut to the same size.
    EXPECT_EQ(width[1], width[0]);
    EXPECT_EQ(height[2], height[0]);
    // A CSV file is written beside the outputs.
    EXPECT_TRUE(fs::exists(dir_ + "/lined/a_d0.csv"));
}

// The lenticular print of the folder's views is shown in the window as one image, of the size its
// values give.
TEST_F(WindowBatchTest, ALenticularPrintOpensAsOneImage) {
    ASSERT_TRUE(BmpSave(nullptr, dir_ + "/l.bmp", test::DiscScene(40, 30)));
    MainWindow window({dir_ + "/l.bmp"}, RenderSettings());
    std::string notes;
    // The hook is given the dialog in place of the user and returns whether it was accepted; the
    // window opens the result only on true.
    window.lenticularForTests = [&](LenticularDialog& dialog) {
        dialog.setDirectory(QString::fromStdString(dir_ + "/in"));
        dialog.Pitch()->setValue(10);
        dialog.Resolution()->setValue(60);
        dialog.PrintWidth()->setValue(200);  // two inches: 120 dots, 6 under each of 20 lenses
        // The labels are collected before the conversion, while the notes still describe the
        // chosen values.
        for (QLabel* label : dialog.findChildren<QLabel*>()) notes += label->text().toStdString() + "\n";
        static_cast<QPushButton*>(dialog.ConvertAllButton())->click();
        return dialog.result() == QDialog::Accepted;
    };
    window.RunCommand(2265);
    EXPECT_NE(notes.find("Vous pouvez utiliser 6 images aux max."), std::string::npos) << notes;
    // Two inches are 50.8 mm, shown as about 50 mm; at 60 dots per inch they make 120 points.
    EXPECT_NE(notes.find("(Env. 50 mm / 120 points)"), std::string::npos) << notes;
    ASSERT_TRUE(window.Document().left.image);
    EXPECT_FALSE(window.Document().IsPair());
    EXPECT_EQ(DibWidth(window.Document().left.image), 120);
    // The height keeps the views' proportions: 120 × 12 / 32 = 45.
    EXPECT_EQ(DibHeight(window.Document().left.image), 45);  // the views' proportions: 32 x 12
    // The print width is kept in the settings as text.
    EXPECT_EQ(RegReadString("nIPwidht"), "200");
}

TEST_F(WindowBatchTest, TheWindowCommandOpensTheDialogWithTheRecipeKeptForTheRun) {
    ASSERT_TRUE(BmpSave(nullptr, dir_ + "/l.bmp", test::DiscScene(40, 30)));
    MainWindow window({dir_ + "/l.bmp"}, RenderSettings());
    // The command is available with a single image open.
    ASSERT_TRUE(window.Action(2121)->isEnabled());
    // The first run sets the prefix through the hook; the second run then shows that the dialog
    // reopens with the recipe kept from it.
    window.multiConversionForTests = [](MultiConversionDialog& dialog) {
        static_cast<QLineEdit*>(dialog.Control(3282))->setText("k_");
    };
    window.RunCommand(2121);
    std::string prefix;
    window.multiConversionForTests = [&](MultiConversionDialog& dialog) {
        prefix = static_cast<QLineEdit*>(dialog.Control(3282))->text().toStdString();
    };
    window.RunCommand(2121);
    EXPECT_EQ(prefix, "k_");
}

}  // namespace
}  // namespace orv
