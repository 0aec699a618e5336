// The main window without a screen (Qt's offscreen platform): keys reach the commands, and the view
// shows the composed picture.
#include "app/ui/main_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

#include "image/bmp.h"
#include "stereo/compose.h"
#include "test_images.h"

namespace orv {
namespace {

using test::Tag;

class MainWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "main_window_test";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
    }
    static void TearDownTestSuite() {
        delete app_;
        app_ = nullptr;
    }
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
    static QApplication* app_;
    std::string dir_;
};

QApplication* MainWindowTest::app_ = nullptr;

TEST_F(MainWindowTest, KeysChangeTheArrangementAndTheViewShowsIt) {
    MainWindow window({dir_ + "/l.bmp", dir_ + "/r.bmp"}, RenderSettings());
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    const HDIB left = BmpLoad(dir_ + "/l.bmp"), right = BmpLoad(dir_ + "/r.bmp");
    const HDIB sideBySide = ComposeOutput(left, right, StereoMode::SideBySide, 0, 0, false);
    QImage shown = window.Picture();
    ASSERT_EQ(shown.width(), 128);
    EXPECT_EQ(QColor(shown.pixel(70, 5)), Expected(sideBySide, 70, 5));  // the right image, right of the left one

    QTest::keyClick(&window, Qt::Key_F7);  // colour anaglyph, by a key that has no menu item
    EXPECT_EQ(window.Controller().State().arrangement.mode, StereoMode::ColourAnaglyph);
    const HDIB anaglyph = ComposeOutput(left, right, StereoMode::ColourAnaglyph, 0, 0, false, ComposeContextFor(RenderSettings()));
    shown = window.Picture();
    ASSERT_EQ(shown.width(), 64);
    for (const auto& [x, y] : {std::pair{0, 0}, {31, 17}, {63, 39}}) EXPECT_EQ(QColor(shown.pixel(x, y)), Expected(anaglyph, x, y));

    QTest::keyClick(&window, Qt::Key_F9);  // side by side again
    QTest::keyClick(&window, Qt::Key_X);   // swap: the right image on the left
    shown = window.Picture();
    EXPECT_EQ(QColor(shown.pixel(5, 5)), Expected(ComposeOutput(right, left, StereoMode::SideBySide, 0, 0, false), 5, 5));
    QTest::keyClick(&window, Qt::Key_F2);  // zoom in
    EXPECT_EQ(window.Controller().State().zoom, 110);
    EXPECT_EQ(window.Picture().width(), 140);
}

}  // namespace
}  // namespace orv
