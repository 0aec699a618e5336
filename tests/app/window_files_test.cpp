// The window's walk through a folder and its commands on files, without a screen: the order of a
// folder of singles and pairs, the files opened last, the trash, the question before leaving an edited
// picture, a new file of a watched folder, a pasted picture.
#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QTest>
#include <cstdlib>
#include <filesystem>

#include "app/ui/main_window.h"
#include "app/ui/save_dialog.h"
#include "http_test_server.h"
#include "base/paths.h"
#include "image/bmp.h"
#include "platform/settings_store.h"
#include "stereo/render_settings.h"
#include "offscreen_app.h"
#include "test_images.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::Tag;

class WindowFilesTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { test::UseOffscreenApplication(); }
    void SetUp() override {
        dir_ = test::TempDir();
        SetSettingsFile(dir_ + "/settings.conf");
        // A folder as a camera and a user fill it: pairs of two files, a single picture, and a text file.
        for (const char* name : {"a_l.bmp", "a_r.bmp", "b.bmp", "c_L.bmp", "c_R.bmp"}) Write(name, 32, 20);
        test::WriteBytes(dir_ + "/notes.txt", {'x'});
        // The window's temporary folders (downloads) inside this test's own folder: tests that run at
        // once in other processes would otherwise share, and clear, the same ones.
        const char* tmp = std::getenv("TMPDIR");
        oldTmp_ = tmp ? tmp : "";
        fs::create_directory(dir_ + "/tmp");
        setenv("TMPDIR", (dir_ + "/tmp").c_str(), 1);
    }
    void TearDown() override {
        SetSettingsFile("");
        if (oldTmp_.empty()) unsetenv("TMPDIR");
        else setenv("TMPDIR", oldTmp_.c_str(), 1);
    }
    std::string oldTmp_;
    void Write(const std::string& name, int w, int h) {
        const int side = int(name[0]);
        ASSERT_TRUE(BmpSave(nullptr, dir_ + "/" + name, test::MakeImage(w, h, [&](int x, int y) { return Tag(side & 7, x, y); })));
    }
    std::string P(const std::string& name) const { return dir_ + "/" + name; }
    std::vector<std::string> Files(std::initializer_list<const char*> names) const {
        std::vector<std::string> paths;
        for (const char* n : names) paths.push_back(P(n));
        return paths;
    }
    std::string dir_;
};

TEST_F(WindowFilesTest, NextAndPreviousGoThroughTheFoldersPairsAndSinglesAndWrap) {
    MainWindow window(Files({"a_l.bmp", "a_r.bmp"}), RenderSettings());
    window.show();
    EXPECT_NE(window.windowTitle().indexOf("(1/3)"), -1);
    const std::vector<std::vector<std::string>> forward = {Files({"b.bmp"}), Files({"c_L.bmp", "c_R.bmp"}),
                                                           Files({"a_l.bmp", "a_r.bmp"})};
    for (const auto& expected : forward) {
        // The step ahead is read while the picture is looked at; the key takes it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return window.ReadAheadDone(); }, 5000));
        window.RunCommand(2069);
        EXPECT_EQ(window.ShownFiles(), expected);
        EXPECT_EQ(window.Document().IsPair(), expected.size() == 2);
    }
    window.RunCommand(2070);
    EXPECT_EQ(window.ShownFiles(), Files({"c_L.bmp", "c_R.bmp"}));
    EXPECT_NE(window.windowTitle().indexOf("(3/3)"), -1);
    // What was opened is in the list of files opened last, newest first; opened again, it keeps its place.
    const RecentList recent = ReadRecentList();
    EXPECT_EQ(recent[0], (RecentEntry{P("c_L.bmp"), P("c_R.bmp"), kOpenTypeAsk}));
    EXPECT_EQ(recent[1], (RecentEntry{P("b.bmp"), "", kOpenTypeAsk}));
    EXPECT_EQ(recent[2], (RecentEntry{P("a_l.bmp"), P("a_r.bmp"), kOpenTypeAsk}));
    window.RunCommand(2152);
    EXPECT_EQ(window.ShownFiles(), Files({"b.bmp"}));
}

TEST_F(WindowFilesTest, AFileThatCannotBeReadIsReportedAndTheWalkGoesOnPastIt) {
    test::WriteBytes(P("b.bmp"), {'B', 'M', 0, 1});
    MainWindow window(Files({"a_l.bmp", "a_r.bmp"}), RenderSettings());
    window.answerForTests = [](const std::string&) { return ViewHost::Answer::Yes; };
    window.RunCommand(2069);
    EXPECT_EQ(window.LastMessage(), "Impossible d'ouvrir l'image");
    EXPECT_EQ(window.ShownFiles(), Files({"a_l.bmp", "a_r.bmp"}));  // still shown
    window.RunCommand(2069);
    EXPECT_EQ(window.ShownFiles(), Files({"c_L.bmp", "c_R.bmp"}));
}

TEST_F(WindowFilesTest, AnEditedPictureIsLeftOnlyWhenTheUserSaysNoOrTheSaveHappened) {
    MainWindow window(Files({"a_l.bmp", "a_r.bmp"}), RenderSettings());
    window.RunCommand(2122);  // turned: changes not saved
    std::vector<std::string> asked;
    bool saved = false;
    window.saveDialogForTests = [&](SaveDialog& dialog) {
        dialog.selectFile(QString::fromStdString(P("turned.jpg")));
        return saved;
    };
    for (const ViewHost::Answer answer : {ViewHost::Answer::Cancel, ViewHost::Answer::Yes}) {
        // Cancel stays; "Yes, save" stays too when the save dialog is cancelled.
        window.answerForTests = [&](const std::string& text) { asked.push_back(text); return answer; };
        window.RunCommand(2069);
        EXPECT_EQ(window.ShownFiles(), Files({"a_l.bmp", "a_r.bmp"}));
        EXPECT_TRUE(window.Controller().Modified());
    }
    saved = true;
    window.RunCommand(2069);
    EXPECT_TRUE(fs::exists(P("turned.jpg")));
    EXPECT_EQ(window.ShownFiles(), Files({"b.bmp"}));
    window.RunCommand(2070);
    window.RunCommand(2122);
    window.answerForTests = [&](const std::string& text) { asked.push_back(text); return ViewHost::Answer::No; };
    window.RunCommand(2069);
    EXPECT_EQ(window.ShownFiles(), Files({"b.bmp"}));
    ASSERT_EQ(asked.size(), 4u);
    EXPECT_EQ(asked[0], "Enregistrer l'image modifiée [a_l.bmp] ?");
}

TEST_F(WindowFilesTest, DeleteSendsThePairToTheTrashAndShowsWhatCameAfter) {
    const std::string previous = std::getenv("XDG_DATA_HOME") ? std::getenv("XDG_DATA_HOME") : "";
    setenv("XDG_DATA_HOME", (dir_ + "/data").c_str(), 1);
    MainWindow window(Files({"c_L.bmp", "c_R.bmp"}), RenderSettings());
    std::vector<std::string> asked;
    window.answerForTests = [&](const std::string& text) { asked.push_back(text); return ViewHost::Answer::No; };
    window.RunCommand(4228);
    EXPECT_TRUE(fs::exists(P("c_L.bmp")));  // "No" deletes nothing
    window.answerForTests = [&](const std::string& text) { asked.push_back(text); return ViewHost::Answer::Yes; };
    window.RunCommand(4228);
    EXPECT_EQ(asked.back(), "Êtes-vous sûr de vouloir envoyer 'c_L.bmp / c_R.bmp' à la corbeille ?");
    // Both files are in the trash, whole, where the desktop restores them from; the first of the
    // folder is shown.
    EXPECT_FALSE(fs::exists(P("c_L.bmp")) || fs::exists(P("c_R.bmp")));
    EXPECT_EQ(test::ReadBytes(dir_ + "/data/Trash/files/c_R.bmp").size(), fs::file_size(P("a_r.bmp")));
    EXPECT_TRUE(fs::exists(dir_ + "/data/Trash/info/c_L.bmp.trashinfo"));
    EXPECT_EQ(window.ShownFiles(), Files({"a_l.bmp", "a_r.bmp"}));
    // The last picture of a folder deleted: nothing is shown.
    window.RunCommand(4228);
    window.RunCommand(4228);
    EXPECT_EQ(window.ShownFiles(), std::vector<std::string>());
    EXPECT_FALSE(window.Document().left.image);
    if (previous.empty()) unsetenv("XDG_DATA_HOME");
    else setenv("XDG_DATA_HOME", previous.c_str(), 1);
}

TEST_F(WindowFilesTest, TheFolderSlideShowStepsOnItsTimerAndSaysSoInTheTitle) {
    RegWriteString("SlideTime", "2");  // tenths of a second
    MainWindow window(Files({"b.bmp"}), RenderSettings());
    window.RunCommand(2071);
    EXPECT_TRUE(window.Action(2071)->isChecked());
    EXPECT_NE(window.windowTitle().indexOf("Intervalle diaporama 0,2 s."), -1) << window.windowTitle().toStdString();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.ShownFiles() == Files({"c_L.bmp", "c_R.bmp"}); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.ShownFiles() == Files({"a_l.bmp", "a_r.bmp"}); }, 5000));
    window.RunCommand(2071);
    EXPECT_EQ(window.windowTitle().indexOf("Intervalle"), -1);
}

TEST_F(WindowFilesTest, AWatchedFolderOpensTheNewFileAndNotAFileThatWent) {
    MainWindow window(Files({"b.bmp"}), RenderSettings());
    window.RunCommand(2269);
    EXPECT_TRUE(window.Action(2269)->isChecked());
    fs::remove(P("a_l.bmp"));
    QTest::qWait(800);
    EXPECT_EQ(window.ShownFiles(), Files({"b.bmp"}));
    Write("d.bmp", 16, 10);
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.ShownFiles() == Files({"d.bmp"}); }, 5000));
}

TEST_F(WindowFilesTest, ADroppedPairOpensInNameOrder) {
    MainWindow window({}, RenderSettings());
    window.show();
    window.OpenDropped(Files({"c_R.bmp", "c_L.bmp"}));
    EXPECT_EQ(window.ShownFiles(), Files({"c_L.bmp", "c_R.bmp"}));
    EXPECT_TRUE(window.Document().IsPair());
    EXPECT_EQ(test::PixelAt(window.Document().left.image, 0, 0), Tag('c' & 7, 0, 0));
}

TEST_F(WindowFilesTest, AnAddressOfARightImageOpensWithItsPartnerOnTheLeftOrAloneWithout) {
    RegWriteString("comset", "90");  // one file given to the program is a single image
    const auto bytes = [&](const char* name) {
        const std::vector<uint8_t> b = test::ReadBytes(P(name));
        return std::string(b.begin(), b.end());
    };
    {
        // The server asks for a name first; the user gives one for this host.
        test::HttpTestServer server({{401, {{"WWW-Authenticate", "Basic realm=\"photos\""}}, "no"},
                                     {200, {}, bytes("c_R.bmp")},
                                     {200, {}, bytes("c_L.bmp")}});
        MainWindow window({}, RenderSettings());
        std::string askedHost;
        window.credentialsForTests = [&](const std::string& host) {
            askedHost = host;
            return std::optional<Credentials>(Credentials{"ann", "secret"});
        };
        window.OpenAddress(server.Url("/x_r.bmp"), server.Url("/x_l.bmp"), 2);
        EXPECT_EQ(askedHost.find("127.0.0.1"), 0u) << askedHost;
        ASSERT_EQ(window.ShownFiles().size(), 2u);
        EXPECT_EQ(FileName(window.ShownFiles()[0]), "x_l.bmp");
        EXPECT_EQ(test::PixelAt(window.Document().left.image, 0, 0), Tag('c' & 7, 0, 0));
        EXPECT_EQ(test::ReadBytes(window.ShownFiles()[1]), test::ReadBytes(P("c_R.bmp")));
        // The partner went to the same server with the same name and password, in a header.
        const std::vector<test::HttpRequest> requests = server.Requests();
        ASSERT_EQ(requests.size(), 3u);
        EXPECT_EQ(requests[2].target, "/x_l.bmp");
        EXPECT_EQ(requests[2].Header("authorization"), "Basic YW5uOnNlY3JldA==");
    }
    {
        test::HttpTestServer server({{200, {}, bytes("b.bmp")}, {404, {}, "not here"}});
        MainWindow window({}, RenderSettings());
        window.answerForTests = [](const std::string&) { return ViewHost::Answer::Yes; };
        window.OpenAddress(server.Url("/y_r.bmp"), server.Url("/y_l.bmp"), 2);
        ASSERT_EQ(window.ShownFiles().size(), 1u);
        EXPECT_EQ(FileName(window.ShownFiles()[0]), "y_r.bmp");
        EXPECT_FALSE(window.Document().IsPair());
    }
}

TEST_F(WindowFilesTest, APastedPictureIsCutAsTheStartPreferencesSay) {
    RegWriteString("comset", "0");  // side by side
    MainWindow window({}, RenderSettings());
    QImage picture(8, 2, QImage::Format_RGB32);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x) picture.setPixel(x, y, x < 4 ? qRgb(200, 10, 10) : qRgb(10, 10, 200));
    QApplication::clipboard()->setImage(picture);
    window.RunCommand(2056);
    ASSERT_TRUE(window.Document().IsPair());
    EXPECT_EQ(DibWidth(window.Document().left.image), 4);
    EXPECT_EQ(test::PixelAt(window.Document().left.image, 3, 1), 0xC80A0Au);
    EXPECT_EQ(test::PixelAt(window.Document().right.image, 0, 0), 0x0A0AC8u);
    EXPECT_NE(window.windowTitle().indexOf("Coller Image - Gauche"), -1);
}

}  // namespace
}  // namespace orv
