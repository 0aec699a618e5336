// The preferences dialog from the window, without a screen: OK writes every page and what takes effect
// at once does, "Annuler" writes nothing, and a download folder that is needed is asked for or made.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QButtonGroup>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <filesystem>

#include "app/ui/main_window.h"
#include "app/ui/preferences_dialog.h"
#include "image/bmp.h"
#include "offscreen_app.h"
#include "platform/settings_store.h"
#include "stereo/render_settings.h"
#include "test_images.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary folder and settings file, so values read back with
// RegReadString come only from that test's window; every window opens the 60×40 picture written in
// SetUp.
class WindowPreferencesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::UseOffscreenApplication(); }
    void SetUp() override {
        dir_ = test::TempDir();
        // Settings go to a file inside the test folder; TearDown sets the path back to "" once the
        // test ends.
        SetSettingsFile(dir_ + "/settings.conf");
        ASSERT_TRUE(BmpSave(nullptr, dir_ + "/l.bmp", test::DiscScene(60, 40)));
    }
    void TearDown() override { SetSettingsFile(""); }
    std::string dir_;
};

TEST_F(WindowPreferencesTest, OkWritesThePagesAndAnnulerNothing) {
    MainWindow window({dir_ + "/l.bmp"}, RenderSettings());
    // The hook changes fields but returns false, so the window treats the dialog as cancelled and
    // SlideTime is never written.
    window.preferencesForTests = [](PreferencesDialog& dialog) {
        dialog.SlideTime()->setValue(55);
        dialog.UndoLevels()->setValue(20);
        return false;
    };
    window.RunCommand(2057);
    EXPECT_EQ(RegReadString("SlideTime"), "");

    window.preferencesForTests = [](PreferencesDialog& dialog) {
        dialog.SlideTime()->setValue(55);
        dialog.UndoLevels()->setValue(20);
        dialog.Margin()->setValue(12);
        // Leaving page 2 current before accepting lets the third run check that the page is
        // reopened.
        dialog.Tabs()->setCurrentIndex(2);
        dialog.accept();
        return dialog.result() == QDialog::Accepted;
    };
    window.RunCommand(2057);
    EXPECT_EQ(RegReadString("SlideTime"), "55");
    // The dialog's 20 undo levels are stored and applied as 19, one less than the field shows.
    EXPECT_EQ(RegReadString("nUndoBC"), "19");
    EXPECT_EQ(RegReadString("nWaku"), "12");
    // The margin reaches the controller's state during this same command, without a reload.
    EXPECT_EQ(window.Controller().State().margin, 12);
    EXPECT_EQ(window.Controller().History().Limit(), 19);
    // The page shown last is shown again.
    window.preferencesForTests = [](PreferencesDialog& dialog) {
        EXPECT_EQ(dialog.Tabs()->currentIndex(), 2);
        return false;
    };
    window.RunCommand(2057);
}

TEST_F(WindowPreferencesTest, ADownloadFolderIsAskedForOrMade) {
    MainWindow window({dir_ + "/l.bmp"}, RenderSettings());
    std::vector<std::string> asked;
    window.answerForTests = [&](const std::string& text) {
        asked.push_back(text);
        return ViewHost::Answer::Yes;
    };
    bool closed = true;
    window.preferencesForTests = [&](PreferencesDialog& dialog) {
        // Download mode 1 with an empty folder makes accept refuse: the result stays not Accepted,
        // page 4 comes forward and a message asks for a folder.
        dialog.DownloadMode()->button(1)->click();
        dialog.DownloadFolder()->clear();
        dialog.accept();  // mode 1 without a folder: refused, the page shown, the dialog open
        closed = dialog.result() == QDialog::Accepted;
        EXPECT_EQ(dialog.Tabs()->currentIndex(), 4);
        // The trailing slash is dropped: both the question and the stored Menuextdir name the
        // folder without it.
        dialog.DownloadFolder()->setText(QString::fromStdString(dir_ + "/new/deeper/"));
        dialog.accept();
        return dialog.result() == QDialog::Accepted;
    };
    window.RunCommand(2057);
    EXPECT_FALSE(closed);
    EXPECT_EQ(window.LastMessage(), "Sélectionner le dossier destination.");
    // Only one question is asked, about the missing folder, and the "Yes" from answerForTests
    // makes both nested levels.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0], "Le dossier destination [" + dir_ + "/new/deeper] n'existe pas. Faut-il le créer ?");
    EXPECT_TRUE(fs::is_directory(dir_ + "/new/deeper"));
    EXPECT_EQ(RegReadString("Menuextdir"), dir_ + "/new/deeper");
    EXPECT_EQ(RegReadString("nMenuext"), "1");
}

// Command 2173 opens the same dialog cut down to page 3, with its tab bar hidden.
TEST_F(WindowPreferencesTest, TheCommandLinePreferencesAreOnePageAlone) {
    MainWindow window({dir_ + "/l.bmp"}, RenderSettings());
    window.preferencesForTests = [](PreferencesDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("Préférences Ligne de Commande"));
        EXPECT_EQ(dialog.Tabs()->currentIndex(), 3);
        EXPECT_FALSE(dialog.Tabs()->tabBar()->isVisibleTo(&dialog));
        dialog.accept();
        return dialog.result() == QDialog::Accepted;
    };
    window.RunCommand(2173);
    // Accepting without touching a field still writes both command-line values, each as "0".
    EXPECT_EQ(RegReadString("comset"), "0");
    EXPECT_EQ(RegReadString("comsetful"), "0");
}

}  // namespace
}  // namespace orv
