// The main window without a screen (Qt's offscreen platform): keys reach the commands, and the view
// shows the composed picture.
#include "app/ui/main_window.h"
#include "app/ui/save_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include <QToolBar>
#include <filesystem>

#include "app/ui/view_widget.h"
#include "formats/jpeg/jpeg_save.h"
#include "image/bmp.h"
#include "platform/settings_store.h"
#include "stereo/compose.h"
#include "stereo/render_settings.h"
#include "offscreen_app.h"
#include "test_images.h"

namespace orv {
namespace {

using test::Tag;

class MainWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::UseOffscreenApplication(); }
    void SetUp() override {
        dir_ = test::TempDir();
        ASSERT_TRUE(BmpSave(nullptr, dir_ + "/l.bmp", test::MakeImage(64, 40, [](int x, int y) { return Tag(0, x, y); })));
        ASSERT_TRUE(BmpSave(nullptr, dir_ + "/r.bmp", test::MakeImage(64, 40, [](int x, int y) { return Tag(1, x, y); })));
    }
    // The picture a window should show at 100 %, as the view draws it (top row first, RGB).
    static QColor Expected(const HDIB& picture, int x, int y) {
        const uint32_t c = test::PixelAt(picture, x, DibHeight(picture) - 1 - y);
        return QColor(int(c >> 16 & 255), int(c >> 8 & 255), int(c & 255));
    }
    std::string dir_;
};

// The colour of the view's pixel at (x, y) of pane `pane`, as grabbed from the screen.
QColor Shown(MainWindow& window, int pane, int x, int y) {
    const QImage grabbed = window.View().viewport()->grab().toImage();
    const PaneRect r = window.View().Pane(pane);
    return QColor(grabbed.pixel(r.x + x, r.y + y));
}

TEST_F(MainWindowTest, KeysChangeTheArrangementAndTheViewShowsIt) {
    MainWindow window({dir_ + "/l.bmp", dir_ + "/r.bmp"}, RenderSettings());
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    const HDIB left = BmpLoad(dir_ + "/l.bmp"), right = BmpLoad(dir_ + "/r.bmp");
    // Side by side: the left image in the left pane, the right one beside it.
    ASSERT_EQ(window.View().Pane(1).width, 64);
    EXPECT_LT(window.View().Pane(1).x, window.View().Pane(2).x);
    for (const auto& [x, y] : {std::pair{0, 0}, {63, 39}, {20, 7}}) {
        EXPECT_EQ(Shown(window, 1, x, y), Expected(left, x, y));
        EXPECT_EQ(Shown(window, 2, x, y), Expected(right, x, y));
    }

    QTest::keyClick(&window, Qt::Key_F7);  // colour anaglyph, by a key that has no menu item
    EXPECT_EQ(window.Controller().State().arrangement.mode, StereoMode::ColourAnaglyph);
    const HDIB anaglyph = ComposeOutput(left, right, StereoMode::ColourAnaglyph, 0, 0, false, ComposeContextFor(RenderSettings()));
    ASSERT_EQ(window.View().Pane(0).width, 64);
    for (const auto& [x, y] : {std::pair{0, 0}, {31, 17}, {63, 39}}) EXPECT_EQ(Shown(window, 0, x, y), Expected(anaglyph, x, y));

    // Dubois from the menu: the kind reaches the picture.
    window.RunCommand(1527);
    RenderSettings dubois;
    dubois.anaglyph.colourKind = ColourAnaglyphKind::Dubois;
    const HDIB duboisPicture = ComposeOutput(left, right, StereoMode::ColourAnaglyph, 0, 0, false, ComposeContextFor(dubois));
    EXPECT_EQ(Shown(window, 0, 31, 17), Expected(duboisPicture, 31, 17));

    QTest::keyClick(&window, Qt::Key_F9);  // side by side again
    QTest::keyClick(&window, Qt::Key_X);   // swap: the right image on the left
    EXPECT_EQ(Shown(window, 1, 5, 5), Expected(right, 5, 5));
    QTest::keyClick(&window, Qt::Key_F2);  // zoom in
    EXPECT_EQ(window.Controller().State().zoom, 110);
    EXPECT_EQ(window.View().Picture(1).width(), 70);
}

TEST_F(MainWindowTest, RotationAndUndoFromKeysAndTheToolbarFollows) {
    MainWindow window({dir_ + "/l.bmp", dir_ + "/r.bmp"}, RenderSettings());
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    const HDIB left = BmpLoad(dir_ + "/l.bmp");

    ASSERT_NE(window.ToolBar(), nullptr);
    EXPECT_TRUE(window.ToolBar()->actions().contains(window.Action(2031)));  // the pair's toolbar holds undo
    EXPECT_FALSE(window.Action(2031)->isEnabled());
    QTest::keyClick(&window, Qt::Key_Right, Qt::ControlModifier);  // a quarter turn clockwise
    EXPECT_EQ(window.View().Picture(1).size(), QSize(40, 64));
    // The picture's top-left pixel is the source's bottom-left one after a clockwise turn.
    EXPECT_EQ(Shown(window, 1, 0, 0), Expected(left, 0, 39));
    EXPECT_TRUE(window.Action(2031)->isEnabled());
    QTest::keyClick(&window, Qt::Key_Z);
    EXPECT_EQ(window.View().Picture(1).size(), QSize(64, 40));
    EXPECT_EQ(Shown(window, 1, 0, 0), Expected(left, 0, 0));
    EXPECT_TRUE(window.Action(2032)->isEnabled());
}

// A picture larger than the view is made a part at a time; scrolling far brings the part along, and
// what the screen shows is the whole picture's pixels at the scroll position.
TEST_F(MainWindowTest, ALargePictureShowsThePartScrolledTo) {
    ASSERT_TRUE(BmpSave(nullptr, dir_ + "/bl.bmp", test::MakeImage(640, 480, [](int x, int y) { return Tag(0, x, y); })));
    ASSERT_TRUE(BmpSave(nullptr, dir_ + "/br.bmp", test::MakeImage(640, 480, [](int x, int y) { return Tag(1, x, y); })));
    MainWindow window({dir_ + "/bl.bmp", dir_ + "/br.bmp"}, RenderSettings());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    StereoPair pair;
    pair.Left().image = BmpLoad(dir_ + "/bl.bmp");
    pair.Right().image = BmpLoad(dir_ + "/br.bmp");
    // One composed picture, and two pictures of which the right one is mirrored and scrolls the other way.
    for (const auto& [id, mode] : {std::pair{2009, StereoMode::ColourAnaglyph}, {2110, StereoMode::SideBySideMirrorRight},
                                   {2113, StereoMode::OverUnderMirrorTop}}) {
        window.RunCommand(id);
        window.RunCommand(2027);  // 200 %: each picture 1280 x 960, larger than its pane
        ASSERT_EQ(window.Controller().State().zoom, 200);
        EXPECT_TRUE(window.View().ShowsPart()) << id;
        const ViewComposition whole = ComposeView(pair, 200, mode, ViewContext{}, ComposeContextFor(RenderSettings()));
        for (const auto& [sx, sy] : {std::pair{0, 0}, {1000, 700}, {333, 101}}) {
            window.View().ScrollTo(sx, sy);
            for (int pane = 0; pane < 3; ++pane) {
                const HDIB& picture = pane == 0 ? whole.displayImage : pane == 1 ? whole.displayLeft : whole.displayRight;
                const PaneRect r = window.View().Pane(pane);
                if (!picture || !r.Shown()) continue;
                const int x0 = PaneSource(DibWidth(picture), r.width, window.View().ScrollX(), pane == 2 && MirroredScrollX(mode));
                const int y0 = PaneSource(DibHeight(picture), r.height, window.View().ScrollY(), pane == 2 && MirroredScrollY(mode));
                for (const auto& [x, y] : {std::pair{0, 0}, {17, 9}, {r.width - 1, r.height - 1}})
                    EXPECT_EQ(Shown(window, pane, x, y), Expected(picture, x0 + x, y0 + y))
                        << "command " << id << " pane " << pane << " scrolled to " << sx << "," << sy;
            }
        }
    }
}

TEST_F(MainWindowTest, LargeFilesAreReadWhileTheWindowAnswers) {
    uint32_t seed = 1;
    const auto noise = [&seed](int, int) { return (seed = seed * 1103515245u + 12345u) >> 8 & 0xFFFFFF; };
    for (const char* name : {"/big_l.jpg", "/big_r.jpg"})
        ASSERT_TRUE(JpegSave(nullptr, dir_ + name, test::MakeImage(1600, 1200, noise), JpegKind::Colour, 98, JpegSettings{}));
    ASSERT_GE(std::filesystem::file_size(dir_ + "/big_l.jpg"), 1u << 20);
    MainWindow window({dir_ + "/big_l.jpg", dir_ + "/big_r.jpg"}, RenderSettings());
    // The pair arrives through the event loop, which has not run yet.
    ASSERT_TRUE(window.Loading());
    EXPECT_FALSE(window.Action(2122)->isEnabled());
    window.RunCommand(2122);  // nothing to turn yet, and nothing turned once the pair is there
    window.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.Loading(); }, 20000));
    EXPECT_EQ(DibWidth(window.Document().left.image), 1600);
    EXPECT_EQ(DibHeight(window.Document().right.image), 1200);
    EXPECT_EQ(window.Document().left.source.info.fileType, FileTypeCode::Jpeg);
    EXPECT_FALSE(window.Controller().History().CanUndo());
    EXPECT_TRUE(window.Action(2122)->isEnabled());
    EXPECT_FALSE(window.Picture().isNull());
}

TEST_F(MainWindowTest, ClosingKeepsUnsavedEditsAndClearingTheSettingsLeavesNothing) {
    const std::string settings = dir_ + "/settings.conf";
    SetSettingsFile(settings);
    {
        MainWindow window({dir_ + "/l.bmp", dir_ + "/r.bmp"}, RenderSettings());
        window.show();
        window.RunCommand(2122);
        // "Yes, save", then the save dialog cancelled: the window stays with the edit.
        window.answerForTests = [](const std::string&) { return ViewHost::Answer::Yes; };
        window.saveDialogForTests = [](SaveDialog&) { return false; };
        EXPECT_FALSE(window.close());
        EXPECT_TRUE(window.isVisible());
        window.answerForTests = [](const std::string&) { return ViewHost::Answer::No; };
        EXPECT_TRUE(window.close());
        EXPECT_TRUE(std::filesystem::exists(settings));  // the settings kept on leaving
    }
    {
        MainWindow window({dir_ + "/l.bmp"}, RenderSettings());
        window.show();
        window.answerForTests = [](const std::string&) { return ViewHost::Answer::Yes; };
        window.RunCommand(2075);  // two questions, then the window closes
        EXPECT_FALSE(window.isVisible());
        EXPECT_FALSE(std::filesystem::exists(settings));  // not even the toolbar's layout written back
    }
    SetSettingsFile("");
}

}  // namespace
}  // namespace orv
