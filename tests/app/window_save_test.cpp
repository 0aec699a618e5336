// Saving from the window, without a screen: the stereo picture whose exact size is the file's to the
// byte, the target size, the left and right files with the question before each file replaced, the
// MPO file, and the close that goes on only after a save that worked; and the properties of the files
// shown, whose comment is changed in place.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QLineEdit>
#include <QCheckBox>
#include <QComboBox>
#include <QScrollBar>
#include <QTreeWidget>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/ui/animated_gif_dialog.h"
#include "app/ui/main_window.h"
#include "app/ui/properties_dialog.h"
#include "app/ui/save_dialog.h"
#include "formats/jpeg/jpeg_rewrite.h"
#include "formats/jpeg/jpeg_save.h"
#include "formats/image_load.h"
#include "formats/jpeg/jpeg_load.h"
#include "formats/raster/gif_load.h"
#include "formats/stereo_files/mpo.h"
#include "image/bmp.h"
#include "image/filters.h"
#include "offscreen_app.h"
#include "platform/settings_store.h"
#include "stereo/depth_map.h"
#include "stereo/render_settings.h"
#include "test_images.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

class WindowSaveTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::UseOffscreenApplication(); }
    void SetUp() override {
        dir_ = test::TempDir();
        SetSettingsFile(dir_ + "/settings.conf");
        // The window's temporary folder (trial saves) inside this test's own folder: tests that run at
        // once in other processes start from the same settings and would share theirs.
        const char* tmp = std::getenv("TMPDIR");
        oldTmp_ = tmp ? tmp : "";
        setenv("TMPDIR", dir_.c_str(), 1);
        ASSERT_TRUE(BmpSave(nullptr, P("pair_l.bmp"), test::DiscScene(240, 160)));
        ASSERT_TRUE(BmpSave(nullptr, P("pair_r.bmp"), test::DiscScene(240, 160, 6, 0)));
    }
    void TearDown() override {
        SetSettingsFile("");
        if (oldTmp_.empty()) unsetenv("TMPDIR");
        else setenv("TMPDIR", oldTmp_.c_str(), 1);
    }
    std::string P(const std::string& name) const { return dir_ + "/" + name; }
    std::string dir_, oldTmp_;
};

uint64_t SizeOf(const std::string& path) { return fs::file_size(path); }

TEST_F(WindowSaveTest, TheExactSizeIsTheSizeOfTheFileWritten) {
    MainWindow window({P("pair_l.bmp"), P("pair_r.bmp")}, RenderSettings());
    std::string shown;
    window.saveDialogForTests = [&](SaveDialog& dialog) {
        EXPECT_EQ(dialog.Type(), SaveType::Jpeg);
        dialog.QualityBar()->setValue(85);
        dialog.ExactButton()->click();
        shown = dialog.SizeText()->text().toStdString();
        dialog.selectFile(QString::fromStdString(P("out")));
        return true;
    };
    window.RunCommand(kSaveStereo);
    ASSERT_TRUE(fs::exists(P("out.jpg")));
    EXPECT_EQ(shown, "Taille du fichier : " + std::to_string(SizeOf(P("out.jpg"))) + " octets exactement");
    const HDIB read = JpegLoad(P("out.jpg"), nullptr);
    EXPECT_EQ(DibWidth(read), 480);
    EXPECT_EQ(DibHeight(read), 160);
    // The next save starts in this folder, at this quality, and the trial file is gone.
    EXPECT_TRUE(fs::equivalent(RegReadString("SaveFolder"), dir_));
    EXPECT_EQ(RegReadString("nQuality"), "85");
    EXPECT_FALSE(fs::exists(dir_ + "/MT000.jpg"));
}

TEST_F(WindowSaveTest, ATargetSizeIsMet) {
    MainWindow window({P("pair_l.bmp"), P("pair_r.bmp")}, RenderSettings());
    window.saveDialogForTests = [&](SaveDialog& dialog) {
        dialog.TargetEdit()->setText("9000");
        dialog.TargetEdit()->textEdited("9000");
        dialog.TargetBox()->setChecked(true);
        dialog.selectFile(QString::fromStdString(P("small.jpg")));
        return true;
    };
    window.RunCommand(kSaveStereo);
    ASSERT_TRUE(fs::exists(P("small.jpg")));
    EXPECT_LE(SizeOf(P("small.jpg")), 9000u);
    EXPECT_EQ(RegReadString("nTgtSize"), "1,9000");
}

TEST_F(WindowSaveTest, LeftAndRightFilesAreReplacedOnlyWhenTheUserSaysSo) {
    test::WriteBytes(P("photo_r.png"), {'o', 'l', 'd'});
    MainWindow window({P("pair_l.bmp"), P("pair_r.bmp")}, RenderSettings());
    std::vector<std::string> asked;
    ViewHost::Answer answer = ViewHost::Answer::No;
    window.answerForTests = [&](const std::string& text) {
        asked.push_back(text);
        return answer;
    };
    window.saveDialogForTests = [&](SaveDialog& dialog) {
        dialog.SelectType(SaveType::Png);
        dialog.selectFile(QString::fromStdString(P("photo.png")));
        return true;
    };
    window.RunCommand(kSaveLeftRight);
    // The right file is there: asked about, "No" writes neither file.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_FALSE(fs::exists(P("photo_l.png")));
    EXPECT_EQ(test::ReadBytes(P("photo_r.png")), (std::vector<uint8_t>{'o', 'l', 'd'}));

    answer = ViewHost::Answer::Yes;
    window.RunCommand(kSaveLeftRight);
    for (const char* name : {"photo_l.png", "photo_r.png"}) {
        const HDIB read = ImageLoad(P(name), nullptr);
        EXPECT_EQ(DibWidth(read), 240) << name;
        EXPECT_EQ(DibHeight(read), 160) << name;
    }
}

TEST_F(WindowSaveTest, AnMpoFileHoldsBothImages) {
    MainWindow window({P("pair_l.bmp"), P("pair_r.bmp")}, RenderSettings());
    window.saveDialogForTests = [&](SaveDialog& dialog) {
        EXPECT_EQ(dialog.Type(), SaveType::Mpo);
        dialog.selectFile(QString::fromStdString(P("pair")));
        return true;
    };
    window.RunCommand(kSaveMpo);
    const std::vector<uint8_t> bytes = test::ReadBytes(P("pair.mpo"));
    const std::vector<std::vector<uint8_t>> frames = MpoSplitImages(bytes.data(), bytes.size());
    ASSERT_EQ(frames.size(), 2u);
    for (const auto& frame : frames) {
        const HDIB image = JpegLoadMemory(frame.data(), frame.size(), nullptr);
        EXPECT_EQ(DibWidth(image), 240);
        EXPECT_EQ(DibHeight(image), 160);
    }
}

TEST_F(WindowSaveTest, ClosingAfterAnEditGoesOnOnlyAfterASaveThatWorked) {
    MainWindow window({P("pair_l.bmp"), P("pair_r.bmp")}, RenderSettings());
    window.show();
    window.RunCommand(2122);  // an edit: a quarter turn
    ASSERT_TRUE(window.Controller().Modified());
    window.answerForTests = [](const std::string&) { return ViewHost::Answer::Yes; };
    bool save = false;
    window.saveDialogForTests = [&](SaveDialog& dialog) {
        dialog.selectFile(QString::fromStdString(P("kept.jpg")));
        return save;
    };
    EXPECT_FALSE(window.close());  // the save dialog was cancelled: the window stays
    EXPECT_TRUE(window.isVisible());
    save = true;
    EXPECT_TRUE(window.close());
    EXPECT_TRUE(fs::exists(P("kept.jpg")));
    EXPECT_FALSE(window.Controller().Modified());
}

TEST_F(WindowSaveTest, PropertiesShowTheFilesAndWriteTheCommentInPlace) {
    for (const char* name : {"p_l.jpg", "p_r.jpg"})
        ASSERT_TRUE(JpegSave(nullptr, P(name), test::DiscScene(120, 80), JpegKind::Colour, 90, JpegSettings()));
    ASSERT_EQ(JpegRewriteSegments(nullptr, P("p_l.jpg"), JpegRewriteMode::SetComment, {'o', 'l', 'd'}), kRewriteOk);
    const auto before = fs::last_write_time(P("p_l.jpg"));
    MainWindow window({P("p_l.jpg"), P("p_r.jpg")}, RenderSettings());
    bool seen = false;
    window.propertiesForTests = [&](PropertiesDialog& dialog) {
        seen = true;
        ASSERT_GT(dialog.Rows()->topLevelItemCount(), 0);
        EXPECT_EQ(dialog.Rows()->topLevelItem(0)->text(0), "General");
        EXPECT_TRUE(dialog.ClipboardText().startsWith("p_l.jpg\r\n\r\nComment : \r\nold"));
        EXPECT_EQ(dialog.CommentEdit()->text(), "old");
        dialog.CommentEdit()->setText("a new comment");
        dialog.WriteCommentButton()->click();
        dialog.ShowFile(1);
        EXPECT_TRUE(dialog.ClipboardText().startsWith("p_r.jpg"));
    };
    window.RunCommand(2078);
    ASSERT_TRUE(seen);
    LoadInfo info;
    const HDIB read = JpegLoad(P("p_l.jpg"), &info);
    EXPECT_EQ(DibWidth(read), 120);
    EXPECT_EQ(info.comment, "a new comment");
    EXPECT_EQ(fs::last_write_time(P("p_l.jpg")), before);
}

TEST_F(WindowSaveTest, ResizeAndFormatTheAlignedPairAsOneUndoStep) {
    MainWindow window({P("pair_l.bmp"), P("pair_r.bmp")}, RenderSettings());
    window.RunCommand(2081);  // Shift+Left: the right image one pixel over, so the overlap is 239 wide
    window.resizeForTests = [](QDialog& dialog) {
        const QList<QSpinBox*> fields = dialog.findChildren<QSpinBox*>();
        const QList<QRadioButton*> modes = dialog.findChildren<QRadioButton*>();
        EXPECT_EQ(fields[0]->value(), 239);
        modes[1]->click();  // keep the proportions
        fields[0]->setValue(120);
        EXPECT_EQ(fields[1]->value(), 120 * 160 / 239);
        return true;
    };
    window.RunCommand(2023);
    EXPECT_EQ(DibWidth(window.Document().left.image), 120);
    EXPECT_EQ(DibHeight(window.Document().right.image), 80);
    EXPECT_EQ(window.Document().alignment.offsetX, 0);
    EXPECT_TRUE(window.Controller().History().CanUndo());

    window.formatForTests = [](QDialog& dialog) {
        const QList<QSpinBox*> fields = dialog.findChildren<QSpinBox*>();
        // canvas width, height, box left, top, width, height, shift
        fields[0]->setValue(200);
        fields[1]->setValue(100);
        fields[4]->setValue(100);
        fields[5]->setValue(80);
        dialog.findChildren<QPushButton*>()[1]->click();  // "Centrage H.": box left (200 - 100) / 2
        fields[6]->setValue(4);
        return true;
    };
    window.RunCommand(4237);
    EXPECT_EQ(DibWidth(window.Document().left.image), 200);
    EXPECT_EQ(DibHeight(window.Document().left.image), 100);
    EXPECT_EQ(RegReadString("format"), "0\t200\t100\t50\t0\t100\t80\t0\t4\t");
    window.RunCommand(2031);  // undo: the resized pair again
    EXPECT_EQ(DibWidth(window.Document().left.image), 120);
}

TEST_F(WindowSaveTest, SharpenAndEdgesChangeBothSidesAsOneUndoStep) {
    MainWindow window({P("pair_l.bmp"), P("pair_r.bmp")}, RenderSettings());
    const HDIB before = DibDuplicate(window.Document().right.image);
    window.filterForTests = [](QDialog& dialog) {
        QSpinBox* strength = dialog.findChild<QSpinBox*>();
        EXPECT_EQ(strength->value(), 30);  // the default strength
        strength->setValue(64);
        return true;
    };
    window.RunCommand(2124);
    EXPECT_EQ(RegReadString("nSharpen"), "64");
    const HDIB expected = ImageSharpen(before, 64);
    ASSERT_EQ(DibTotalSize(window.Document().right.image), DibTotalSize(expected));
    EXPECT_EQ(std::memcmp(DibBits(window.Document().right.image), DibBits(expected), DibTotalSize(expected) - 40), 0);
    window.RunCommand(2031);  // undo
    EXPECT_EQ(std::memcmp(DibBits(window.Document().right.image), DibBits(before), DibTotalSize(before) - 40), 0);

    window.filterForTests = [](QDialog&) { return false; };  // cancelled: nothing changes
    window.RunCommand(2167);
    EXPECT_EQ(RegReadString("nEdgedtc"), "");
    window.filterForTests = [](QDialog&) { return true; };
    window.RunCommand(2167);
    const HDIB& edges = window.Document().left.image;
    for (int x : {0, 1, 120, 239}) EXPECT_EQ(test::PixelAt(edges, x, 0), 0xFFFFFFu);  // the white frame
}

// Ctrl+Shift+D: the left image cut to the aligned overlap beside its depth map, offsets 0, one undo step.
TEST_F(WindowSaveTest, DepthMapReplacesTheRightImage) {
    MainWindow window({P("pair_l.bmp"), P("pair_r.bmp")}, RenderSettings());
    window.RunCommand(2081);  // Shift+Left: the overlap is 239 wide
    HDIB left = DibDuplicate(window.Document().left.image), right = DibDuplicate(window.Document().right.image);
    ASSERT_TRUE(MakeDepthPair(left, right, window.Document().alignment.offsetX, window.Document().alignment.offsetY, false));
    window.RunCommand(2266);
    const PairDocument& doc = window.Document();
    EXPECT_EQ(DibWidth(doc.left.image), 239);
    EXPECT_EQ(DibWidth(doc.right.image), 239);
    EXPECT_EQ(doc.alignment.offsetX, 0);
    EXPECT_EQ(std::memcmp(DibBits(doc.right.image), DibBits(right), DibTotalSize(right) - 40), 0);
    window.RunCommand(2031);  // undo: the pair and its offset again
    EXPECT_EQ(DibWidth(window.Document().right.image), 240);
    EXPECT_NE(window.Document().alignment.offsetX, 0);
}

// A GIF from the save dialog: the colour list's choice is kept and the picture written in that many
// colours.
TEST_F(WindowSaveTest, AGifIsWrittenInTheColoursChosen) {
    MainWindow window({P("pair_l.bmp"), P("pair_r.bmp")}, RenderSettings());
    window.saveDialogForTests = [&](SaveDialog& dialog) {
        dialog.SelectType(SaveType::Gif);
        QComboBox* colours = dialog.findChild<QComboBox*>(QStringLiteral("colours"));
        EXPECT_TRUE(colours && colours->isVisibleTo(&dialog));
        colours->setCurrentIndex(5);  // 16 colours
        dialog.selectFile(QString::fromStdString(P("out")));
        return true;
    };
    window.RunCommand(kSaveStereo);
    ASSERT_TRUE(fs::exists(P("out.gif")));
    LoadInfo info;
    const HDIB read = ImageLoad(P("out.gif"), &info);
    EXPECT_EQ(DibWidth(read), 480);
    EXPECT_EQ(info.sourceBits, 4);
    EXPECT_EQ(RegReadString("nGensyoku"), "5");
}

// "Créer un Gif animé...": the aligned halves as two frames of one palette at the frame time chosen,
// which the alternating view then keeps; the preview plays the halves in turn.
TEST_F(WindowSaveTest, AnimatedGifOfTheAlignedPair) {
    MainWindow window({P("pair_l.bmp"), P("pair_r.bmp")}, RenderSettings());
    window.RunCommand(2081);  // the overlap is 239 wide
    window.animatedGifForTests = [&](AnimatedGifDialog& dialog) {
        const QPixmap first = dialog.Preview()->pixmap();
        EXPECT_EQ(first.width(), 220);
        dialog.IntervalBox()->setValue(25);
        dialog.Colours()->setCurrentIndex(6);  // 8 colours
        dialog.selectFile(QString::fromStdString(P("wiggle")));
        return true;
    };
    window.RunCommand(2229);
    HDIB left, right;
    ASSERT_EQ(GifLoadTwoFrames(P("wiggle.gif"), left, right, nullptr), 2);
    EXPECT_EQ(DibWidth(left), 239);
    EXPECT_EQ(DibWidth(right), 239);
    EXPECT_EQ(DibBitCount(left), 4);
    EXPECT_EQ(RegReadString("nAniint"), "25");
    const std::vector<uint8_t> bytes = test::ReadBytes(P("wiggle.gif"));
    // The first frame's control block: disposal 2, delay 25.
    const uint8_t control[] = {0x21, 0xF9, 0x04, 0x08, 25, 0};
    EXPECT_NE(std::search(bytes.begin(), bytes.end(), std::begin(control), std::end(control)), bytes.end());
}

}  // namespace
}  // namespace orv
