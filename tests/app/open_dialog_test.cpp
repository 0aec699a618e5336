// The open dialogs without a screen (Qt's offscreen platform): the format the pending type checks, and
// the preview following the selection, the format and the preview box.
#include "app/ui/open_dialog.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QTest>

#include "app/open_type.h"
#include "image/bmp.h"
#include "platform/settings_store.h"
#include "offscreen_app.h"
#include "test_images.h"

namespace orv {
namespace {

class OpenDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::UseOffscreenApplication(); }
    void SetUp() override {
        dir_ = test::TempDir();
        SetSettingsFile(dir_ + "/settings.conf");
    }
    void TearDown() override { SetSettingsFile(""); }
    std::string dir_;
};

TEST_F(OpenDialogTest, ThePendingTypeChecksItsFormatAndSideBySideAboveNine) {
    const struct {
        int pending;
        int checked;  // -1: none of the stereo formats
    } cases[] = {{kOpenTypeAsk, 0}, {kOpenTypeRecentSingle, 0}, {3, 3}, {8, 8}, {kOpenTypeSingle, -1}};
    for (const auto& c : cases) {
        OpenDialog dialog(nullptr, OpenDialogKind::Stereo, dir_, c.pending);
        EXPECT_EQ(dialog.Formats()->checkedId(), c.checked) << c.pending;
        EXPECT_EQ(dialog.SelectedType(), c.pending);
    }
    // The left/right dialog shows single images whatever the stereo type pending.
    OpenDialog pair(nullptr, OpenDialogKind::Left, dir_, 0);
    EXPECT_EQ(pair.SelectedType(), kOpenTypeSingle);
    EXPECT_EQ(pair.Formats(), nullptr);
    ASSERT_NE(pair.Preview(), nullptr);
    EXPECT_EQ(pair.Choice().openType, kOpenTypeAsk);
    EXPECT_EQ(OpenDialog(nullptr, OpenDialogKind::Single, dir_, kOpenTypeSingle).Preview(), nullptr);
}

TEST_F(OpenDialogTest, ThePreviewFollowsTheSelectionTheFormatAndThePreviewBox) {
    // 64 x 32: the left half red, the right half blue.
    const std::string path = dir_ + "/halves.bmp";
    ASSERT_TRUE(BmpSave(nullptr, path, test::MakeImage(64, 32, [](int x, int) { return x < 32 ? 0xFF0000 : 0xFF; })));
    OpenDialog dialog(nullptr, OpenDialogKind::Stereo, dir_, kOpenTypeAsk);
    EXPECT_TRUE(dialog.PreviewImage().isNull());
    // A file set in the name field shows itself.
    dialog.selectFile("halves.bmp");
    ASSERT_FALSE(dialog.PreviewImage().isNull());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.KindText()->text(), "BMP File");
    EXPECT_EQ(dialog.SizeText()->text(), "64 x 32");
    EXPECT_FALSE(dialog.Preview()->pixmap().isNull());

    // The colour at a fraction of the preview's width, on its middle row.
    const auto at = [&](double x) {
        const QImage& image = dialog.PreviewImage();
        return QColor(image.pixel(int(x * image.width()), image.height() / 2));
    };
    // Pending 10 opens a plain file as one image; side by side shows the halves apart.
    EXPECT_EQ(at(0.45), QColor(Qt::red));
    dialog.Formats()->button(0)->click();
    EXPECT_EQ(dialog.SelectedType(), 0);
    EXPECT_EQ(at(0.25), QColor(Qt::red));
    EXPECT_EQ(at(0.5), QColor(Qt::black));
    EXPECT_EQ(at(0.75), QColor(Qt::blue));
    // Over/under: the top and bottom halves side by side, each red then blue.
    dialog.Formats()->button(1)->click();
    EXPECT_EQ(dialog.SelectedType(), 1);
    EXPECT_EQ(at(0.12), QColor(Qt::red));
    EXPECT_EQ(at(0.37), QColor(Qt::blue));
    EXPECT_EQ(at(0.62), QColor(Qt::red));

    dialog.PreviewBox()->setChecked(false);
    EXPECT_TRUE(dialog.PreviewImage().isNull());
    EXPECT_TRUE(dialog.Preview()->pixmap().isNull());
    EXPECT_TRUE(dialog.KindText()->text().isEmpty());
    EXPECT_TRUE(dialog.SizeText()->text().isEmpty());
    EXPECT_EQ(RegReadInt("nOpenPreview", 1), 0);
    // Back on: the list's current item shows, a folder nothing.
    dialog.PreviewBox()->setChecked(true);
    emit dialog.currentChanged(QString::fromStdString(dir_));
    EXPECT_TRUE(dialog.PreviewImage().isNull());
    emit dialog.currentChanged(QString::fromStdString(path));
    EXPECT_EQ(at(0.12), QColor(Qt::red));
    EXPECT_EQ(dialog.KindText()->text(), "BMP File");

    dialog.NormalSizeBox()->setChecked(true);
    dialog.SwapBox()->setChecked(true);
    const OpenChoice choice = dialog.Choice();
    EXPECT_EQ(choice.paths, std::vector<std::string>{path});
    EXPECT_EQ(choice.openType, 1);
    EXPECT_TRUE(choice.swap);
    EXPECT_TRUE(choice.normalSize);
    EXPECT_EQ(RegReadInt("nFitSize", 0), 1);
}

}  // namespace
}  // namespace orv
