// Aligning and cropping in the window, without a screen: a rectangle drawn with the mouse crops both
// images, points clicked in the alignment mode move the offsets, and the easy adjustment's values
// warp the pair as one step that undo takes back.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMouseEvent>
#include <QSlider>
#include <QTest>
#include <filesystem>

#include "app/ui/easy_adjust_dialog.h"
#include "app/ui/qt_conversions.h"
#include "app/ui/main_window.h"
#include "app/ui/view_widget.h"
#include "image/bmp.h"
#include "offscreen_app.h"
#include "platform/settings_store.h"
#include "stereo/render_settings.h"
#include "test_images.h"

namespace orv {
namespace {

using test::PixelAt;
using test::Tag;

class WindowAlignTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::UseOffscreenApplication(); }
    void SetUp() override {
        dir_ = test::TempDir();
        SetSettingsFile(dir_ + "/settings.conf");
        ASSERT_TRUE(BmpSave(nullptr, dir_ + "/l.bmp", test::MakeImage(64, 40, [](int x, int y) { return Tag(0, x, y); })));
        ASSERT_TRUE(BmpSave(nullptr, dir_ + "/r.bmp", test::MakeImage(64, 40, [](int x, int y) { return Tag(1, x, y); })));
    }
    void TearDown() override { SetSettingsFile(""); }
    std::string dir_;
};

// A press, a move with the button held and a release on the view.
void Drag(ViewWidget& view, QPoint from, QPoint to) {
    QWidget* target = view.viewport();
    QMouseEvent press(QEvent::MouseButtonPress, from, target->mapToGlobal(from), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QMouseEvent move(QEvent::MouseMove, to, target->mapToGlobal(to), Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &move);
    QMouseEvent release(QEvent::MouseButtonRelease, to, target->mapToGlobal(to), Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

QPoint InPane(ViewWidget& view, int pane, int x, int y) { return {view.Pane(pane).x + x, view.Pane(pane).y + y}; }

TEST_F(WindowAlignTest, ARectangleDrawnOnThePairCropsBothImagesAndMovingItFirstIsPossible) {
    MainWindow window({dir_ + "/l.bmp", dir_ + "/r.bmp"}, RenderSettings());
    window.show();
    ASSERT_EQ(window.Controller().State().zoom, 100);
    RegWriteString("n2action", "0");  // the crop applies on release
    window.RunCommand(2016);          // the right image one step (4 pixels) left: offsetX -4
    window.RunCommand(2022);
    // Drawn from bottom-right to top-left in the right pane: the rectangle is put in order.
    Drag(window.View(), InPane(window.View(), 2, 40, 25), InPane(window.View(), 2, 10, 5));
    const PairDocument& doc = window.Document();
    ASSERT_EQ(DibWidth(doc.left.image), 30);
    ASSERT_EQ(DibHeight(doc.left.image), 20);
    // The aligned pair starts at column 4 of the left image and column 0 of the right one.
    EXPECT_EQ(PixelAt(doc.left.image, 0, 19), Tag(0, 14, 34));
    EXPECT_EQ(PixelAt(doc.right.image, 0, 19), Tag(1, 10, 34));
    EXPECT_EQ(doc.alignment.offsetX, 0);
    window.RunCommand(2031);  // undo: the images and the offset come back
    EXPECT_EQ(DibWidth(window.Document().left.image), 64);
    EXPECT_EQ(window.Document().alignment.offsetX, -4);

    // Kept to be moved: a press on it and a drag move it, the release applies it.
    RegWriteString("n2action", "1");
    window.RunCommand(2033);
    window.RunCommand(2022);
    Drag(window.View(), InPane(window.View(), 1, 0, 0), InPane(window.View(), 1, 20, 10));
    EXPECT_EQ(DibWidth(window.Document().left.image), 64);  // not yet
    Drag(window.View(), InPane(window.View(), 1, 5, 5), InPane(window.View(), 1, 15, 8));
    ASSERT_EQ(DibWidth(window.Document().left.image), 20);
    EXPECT_EQ(PixelAt(window.Document().left.image, 0, 9), Tag(0, 10, 36));
}

TEST_F(WindowAlignTest, PointsClickedInBothImagesMoveTheOffsets) {
    MainWindow window({dir_ + "/l.bmp", dir_ + "/r.bmp"}, RenderSettings());
    window.show();
    window.RunCommand(2211);
    for (const auto& [pane, x, y] : {std::tuple{1, 10, 10}, {2, 20, 12}}) {
        const QPoint at = InPane(window.View(), pane, x, y);
        QMouseEvent press(QEvent::MouseButtonPress, at, window.View().viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.View().viewport(), &press);
    }
    EXPECT_EQ(window.Document().alignment.offsetX, 10);
    EXPECT_EQ(window.Document().alignment.offsetY, -2);
    EXPECT_FALSE(window.View().ToolActive());
}

TEST_F(WindowAlignTest, TheEasyAdjustmentWarpsThePairAsOneStepAndNeutralValuesDoNothing) {
    MainWindow window({dir_ + "/l.bmp", dir_ + "/r.bmp"}, RenderSettings());
    AlignmentValues start;
    start.offsetX = 12;
    EasyAdjustDialog dialog(&window, window.Document(), start);
    EXPECT_EQ(dialog.Position(true)->value(), -12);
    dialog.LinkBox()->setChecked(true);
    dialog.Slider(true, EasyField::PerspectiveV)->setValue(30);
    EXPECT_EQ(dialog.Slider(false, EasyField::PerspectiveV)->value(), -30);
    dialog.Slider(true, EasyField::PerspectiveV)->setValue(0);
    dialog.Slider(true, EasyField::Rotation)->setValue(20);
    EXPECT_EQ(dialog.ValueText(false, EasyField::Rotation)->text().toStdString(), "2.0 Degré");
    dialog.UpdatePreviewNow();
    EXPECT_FALSE(dialog.PreviewImage().isNull());
    EXPECT_EQ(dialog.Values().offsetX, 12);

    const HDIB before = DibDuplicate(window.Document().left.image);
    window.ApplyAlignment(dialog.Values());
    EXPECT_TRUE(window.Controller().History().CanUndo());
    EXPECT_NE(PixelAt(window.Document().left.image, 60, 2), PixelAt(before, 60, 2));  // turned
    EXPECT_EQ(window.Document().alignment.offsetX, 12);
    window.RunCommand(2031);
    EXPECT_EQ(PixelAt(window.Document().left.image, 60, 2), PixelAt(before, 60, 2));

    // Guides: the left one rises 10 in 100 to the right and is levelled by +5.7 degrees; with a level
    // right guide too, the pair is placed so that the guides' first points meet.
    EasyAdjustDialog guided(&window, window.Document(), AlignmentValues());
    guided.SetGuide(true, QPoint(10, 30), QPoint(110, 20));
    guided.SetGuide(false, QPoint(14, 33), QPoint(60, 33));
    guided.AutoAdjust();
    EXPECT_EQ(guided.Values().left.rotation, 57);
    EXPECT_EQ(guided.Values().right.rotation, 0);
    // The copies are the images themselves here (64 wide): the left point (10, 30) turned 5.7 degrees
    // clockwise about (32, 20) lands on (9, 27); the right one stays at (14, 33).
    EXPECT_EQ(guided.Values().offsetX, 14 - 9);
    EXPECT_EQ(guided.Values().offsetY, 27 - 33);

    AlignmentValues neutral;
    neutral.offsetX = 3;
    window.ApplyAlignment(neutral);
    EXPECT_EQ(window.Document().alignment.offsetX, 3);
    EXPECT_EQ(window.Controller().History().UndoSteps(), 0);
}

// At 100 % the preview is the part of the full-size pair under the preview area, dragged with the
// mouse; the edges replace the pictures on request.
TEST_F(WindowAlignTest, AtFullSizeThePreviewShowsThePartOnScreenAndFollowsADrag) {
    const auto pattern = [](int side) {
        return [side](int x, int y) { return uint32_t((x * 7 + y * 3 + side * 50) % 251) * 0x010101u; };
    };
    ASSERT_TRUE(BmpSave(nullptr, dir_ + "/bl.bmp", test::MakeImage(1400, 1000, pattern(0))));
    ASSERT_TRUE(BmpSave(nullptr, dir_ + "/br.bmp", test::MakeImage(1400, 1000, pattern(1))));
    MainWindow window({dir_ + "/bl.bmp", dir_ + "/br.bmp"}, RenderSettings());
    // Files this large are read beside the window.
    ASSERT_TRUE(QTest::qWaitFor([&] { return DibWidth(window.Document().left.image) == 1400; }, 10000));
    AlignmentValues start;
    start.offsetX = 20;
    EasyAdjustDialog dialog(&window, window.Document(), start);
    dialog.show();
    dialog.Slider(false, EasyField::Rotation)->setValue(15);
    dialog.FullSizeBox()->setChecked(true);
    QLabel* label = dialog.PreviewLabel();
    const QPoint scroll = dialog.Scroll();
    EXPECT_GT(scroll.x(), 0);  // starts on the middle of the 1380-pixel overlap
    const auto expected = [&](QPoint at) {
        return ToQImage(EasyPreviewWindow(window.Document().left.image, window.Document().right.image, dialog.Values(),
                                          PreviewShow::Both, at.x(), at.y(), label->width(), label->height()));
    };
    EXPECT_EQ(dialog.PreviewImage().size(), label->size());
    EXPECT_EQ(dialog.PreviewImage(), expected(scroll));

    // Dragged 40 to the left and 30 up: the picture follows the mouse.
    const auto send = [&](QEvent::Type type, QPoint at, Qt::MouseButtons held) {
        QMouseEvent e(type, at, label->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                      held, Qt::NoModifier);
        QApplication::sendEvent(label, &e);
    };
    send(QEvent::MouseButtonPress, QPoint(200, 200), Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(160, 170), Qt::LeftButton);
    send(QEvent::MouseButtonRelease, QPoint(160, 170), Qt::NoButton);
    EXPECT_EQ(dialog.Scroll(), scroll + QPoint(40, 30));
    EXPECT_EQ(dialog.PreviewImage(), expected(scroll + QPoint(40, 30)));
    // Not beyond the overlap's far corner.
    send(QEvent::MouseButtonPress, QPoint(200, 200), Qt::LeftButton);
    send(QEvent::MouseMove, QPoint(-5000, -5000), Qt::LeftButton);
    EXPECT_EQ(dialog.Scroll(), QPoint(1380 - label->width(), 1000 - label->height()));

    // Edges: black lines on white; the left side is not turned, so its red holds only the two.
    dialog.EdgesBox()->setChecked(true);
    const QImage edges = dialog.PreviewImage();
    int lines = 0;
    for (int y = 0; y < edges.height(); y += 3)
        for (int x = 0; x < edges.width(); x += 2) {
            const int red = qRed(edges.pixel(x, y));
            ASSERT_TRUE(red == 32 || red == 255) << x << "," << y;
            lines += red == 32;
        }
    EXPECT_GT(lines, 0);
    dialog.FullSizeBox()->setChecked(false);
    EXPECT_LT(dialog.PreviewImage().width(), 600);  // the small copies again
}

// Alt+A finds the move of the right image and applies it as one undo step; the quick alignment sets
// the offsets alone; a pair without detail is reported and keeps its offsets.
TEST_F(WindowAlignTest, AutomaticAlignmentMovesTheRightImageAndUndoTakesItBack) {
    ASSERT_TRUE(BmpSave(nullptr, dir_ + "/scene_l.bmp", test::DiscScene(600, 400)));
    ASSERT_TRUE(BmpSave(nullptr, dir_ + "/scene_r.bmp", test::DiscScene(600, 400, 12, 5)));
    MainWindow window({dir_ + "/scene_l.bmp", dir_ + "/scene_r.bmp"}, RenderSettings());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.Loading(); }, 10000));
    std::vector<std::string> questions;
    window.answerForTests = [&](const std::string& text) {
        questions.push_back(text);
        return ViewHost::Answer::Yes;
    };
    window.RunCommand(2234);
    EXPECT_NEAR(window.Document().alignment.offsetX, 12, 2);
    EXPECT_NEAR(window.Document().alignment.offsetY, -5, 1);
    EXPECT_TRUE(questions.empty());  // no stored result yet
    const std::string cache = dir_ + "/alignment/scene_l.alv";
    EXPECT_TRUE(std::filesystem::exists(cache));
    window.RunCommand(2031);
    EXPECT_EQ(window.Document().alignment.offsetX, 0);
    EXPECT_EQ(window.Document().alignment.offsetY, 0);

    // Again: the stored result is offered, and taken; moved by hand, Y stores the new offsets.
    window.RunCommand(2234);
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(questions[0], "Voulez-vous utiliser les fichiers de rapport ?");
    EXPECT_NEAR(window.Document().alignment.offsetX, 12, 2);
    window.RunCommand(2016);
    const int x = window.Document().alignment.offsetX, y = window.Document().alignment.offsetY;
    window.RunCommand(2126);
    EXPECT_EQ(window.LastMessage(), "Les informations de position (X=" + std::to_string(-x) + ",Y=" +
                                        std::to_string(-y) + ") ont été écrites [" + cache + "].");
    window.RunCommand(2031);
    window.RunCommand(2234);
    EXPECT_EQ(window.Document().alignment.offsetX, x);

    window.RunCommand(2031);
    window.RunCommand(2090);
    EXPECT_NEAR(window.Document().alignment.offsetX, 12, 2);
    EXPECT_NEAR(window.Document().alignment.offsetY, -5, 1);

    const auto flat = [](int, int) { return 0x808080u; };
    ASSERT_TRUE(BmpSave(nullptr, dir_ + "/flat_l.bmp", test::MakeImage(300, 200, flat)));
    ASSERT_TRUE(BmpSave(nullptr, dir_ + "/flat_r.bmp", test::MakeImage(300, 200, flat)));
    MainWindow plain({dir_ + "/flat_l.bmp", dir_ + "/flat_r.bmp"}, RenderSettings());
    plain.answerForTests = [](const std::string&) { return ViewHost::Answer::No; };
    plain.RunCommand(2013);  // one step up first
    const int offsetY = plain.Document().alignment.offsetY;
    plain.RunCommand(2234);
    EXPECT_EQ(plain.LastMessage(), "Auto adjustment error!");
    EXPECT_EQ(plain.Document().alignment.offsetY, offsetY);
}

}  // namespace
}  // namespace orv
