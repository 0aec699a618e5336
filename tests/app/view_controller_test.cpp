// The main window's display commands, run without a display against a recording host.
#include "app/view_controller.h"

#include <gtest/gtest.h>

#include <map>

#include "test_images.h"

namespace orv {
namespace {

// Stands in for the window: it reports fixed sizes, counts each call and hands out answers given
// in advance.
class RecordingHost : public ViewHost {
public:
    int ClientWidth() const override { return width; }
    int ClientHeight() const override { return height; }
    // The pane index is ignored: a horizontal pane is 400 and a vertical one is 300.
    int PaneSize(int, bool horizontal) const override { return horizontal ? 400 : 300; }
    // The fast and full recompositions are counted apart, so a test can show when smooth rendering
    // runs.
    void Recompose(bool fullQuality) override { (fullQuality ? full : fast)++; }
    void ArmSettleTimer(int ms) override { armedMs = ms, armed = true; }
    void StopSettleTimer() override { armed = false; }
    void StoreSetting(const std::string& name, const std::string& value) override { settings[name] = value; }
    // Entering and leaving full screen changes the client size, which is what makes the controller
    // work out the fit again.
    void ShowFullScreen(bool on) override {
        fullScreen = on;
        width = on ? 1920 : 1000;
        height = on ? 1080 : 700;
    }

    // Each question is recorded; the queued answers are given from the front, then No once the
    // queue is empty.
    Answer Ask(const std::string& text, const std::string&, bool) override {
        questions.push_back(text);
        Answer a = answers.empty() ? Answer::No : answers.front();
        if (!answers.empty()) answers.erase(answers.begin());
        return a;
    }
    bool SavePicture() override { return saves; }
    void CloseWindow() override { ++closes; }
    void PresentationChanged() override { ++presentations; }

    int width = 1000, height = 700;
    int full = 0, fast = 0, armedMs = 0;
    bool armed = false, fullScreen = false;
    std::map<std::string, std::string> settings;
    std::vector<Answer> answers;  // given in order, then No
    std::vector<std::string> questions;
    bool saves = false;
    int closes = 0, presentations = 0;
};

// The two 1200 x 800 images have different greys, so a test can see from one pixel which side is
// which.
class Controller : public ::testing::Test {
protected:
    void SetUp() override {
        doc.left.image = test::MakeImage(1200, 800, [](int, int) { return 0x808080u; });
        doc.right.image = test::MakeImage(1200, 800, [](int, int) { return 0x404040u; });
    }
    PairDocument doc;
    RecordingHost host;
    // Members are initialized in declaration order, so doc and host already exist when the
    // controller is built from them.
    ViewController controller{doc, host};
};

// From the same start arrangement, most ids change only the mode; 2169 also sets the second field
// to 0 and 1527 sets the third to 6.
TEST(DisplayCommands, ArrangementTable) {
    const Arrangement start{StereoMode::SideBySide, 2, 4};
    const struct {
        int id;
        Arrangement result;
    } cases[] = {
        {2010, {StereoMode::SideBySide, 2, 4}},       {2114, {StereoMode::SideBySideMirrorBoth, 2, 4}},
        {2011, {StereoMode::OverUnder, 2, 4}},        {2006, {StereoMode::AdjustmentView, 2, 4}},
        {2271, {StereoMode::HalfHeightOverUnder, 2, 4}}, {2007, {StereoMode::RowInterlace, 2, 4}},
        {2008, {StereoMode::GreyAnaglyph, 2, 4}},     {2171, {StereoMode::GreyAnaglyph, 2, 4}},
        {2169, {StereoMode::GreyAnaglyph, 0, 4}},     {2009, {StereoMode::ColourAnaglyph, 2, 4}},
        {1527, {StereoMode::ColourAnaglyph, 2, 6}},   {2190, {StereoMode::LeftOnly, 2, 4}},
        {2189, {StereoMode::RightOnly, 2, 4}},        {2244, {StereoMode::ColumnInterlace, 2, 4}},
    };
    for (const auto& c : cases) EXPECT_EQ(ArrangementForCommand(c.id, start), c.result) << c.id;
    // 2004 is a zoom step, not an arrangement, so no arrangement is returned.
    EXPECT_FALSE(ArrangementForCommand(2004, start));
}

TEST(DisplayCommands, ZoomStepsFitsAndCentring) {
    const std::pair<int, int> in[] = {{1, 2}, {9, 10}, {10, 11}, {95, 100}, {90, 100}, {100, 110}};
    // Below 10 the zoom goes up by 1; from 10 it goes up by about a tenth, and 90 and 95 both end
    // on 100.
    for (const auto& [from, to] : in) EXPECT_EQ(ZoomIn(from), to) << from;
    const std::pair<int, int> out[] = {{110, 100}, {100, 90}, {89, 80}, {2, 1}, {1, 1}};
    // Zooming out never goes below 1.
    for (const auto& [from, to] : out) EXPECT_EQ(ZoomOut(from), to) << from;
    // A 1200 x 800 pair side by side in a 1000 x 700 window with margins of 5: each picture in a pane of
    // 490 x 690, 40 %.
    EXPECT_EQ(FitZoom(1, StereoMode::SideBySide, 1000, 700, 5, 1200, 800), 40);
    EXPECT_EQ(FitZoom(1, StereoMode::OverUnder, 1000, 700, 5, 1200, 800), 42);  // 340 x 1200 / 800 x 100 / 1200
    EXPECT_EQ(FitZoom(1, StereoMode::ColourAnaglyph, 1000, 700, 5, 1200, 800), 82);  // 990 x 100 / 1200
    // A 19-pixel window leaves no room for the picture once the margins are taken off, so no fit
    // zoom is returned.
    EXPECT_FALSE(FitZoom(1, StereoMode::SideBySide, 19, 700, 5, 1200, 800));
    EXPECT_EQ(KeepCentred(100, 400, 200, 100), 400);  // (100 + 200) x 2 - 200
    EXPECT_EQ(KeepCentred(0, 400, 50, 100), 0);
    // 250 % of 6000 is 15000 pixels wide, which can be shown.
    EXPECT_TRUE(ZoomShowable(250, 6000, 4000));
    EXPECT_FALSE(ZoomShowable(1200, 6000, 4000));  // 72000 pixels wide
}

// Fitting gives 40 %; after over/under the fit gives 42 %; a zoom step then goes from 42 to 46 (42
// plus a tenth, rounded down) and ends the fit.
TEST_F(Controller, ArrangementsNeedAPairAndKeepTheFit) {
    ASSERT_TRUE(controller.OnCommand(2003));
    EXPECT_EQ(controller.State().zoom, 40);
    ASSERT_TRUE(controller.OnCommand(2011));  // over/under: the fit is worked out again
    EXPECT_EQ(controller.State().arrangement.mode, StereoMode::OverUnder);
    EXPECT_EQ(controller.State().zoom, 42);
    ASSERT_TRUE(controller.OnCommand(2004));  // a zoom step leaves the fit
    EXPECT_EQ(controller.State().fitMode, 0);
    EXPECT_EQ(controller.State().zoom, 46);

    // With the right image gone there is no pair, so the side-by-side command is ignored.
    doc.right.image.Reset();
    controller.OnCommand(2010);
    EXPECT_EQ(controller.State().arrangement.mode, StereoMode::OverUnder);  // single image: unchanged
}

// Command 2213 stores the setting nZResample as "1"; each zoom step then recomposes fast and arms
// the 300 ms settle timer.
TEST_F(Controller, ABurstOfZoomStepsRendersSmoothlyOnceAfterItStops) {
    controller.OnCommand(2213);
    EXPECT_EQ(host.settings["nZResample"], "1");
    for (int i = 0; i < 10; ++i) controller.OnCommand(2004);
    EXPECT_EQ(host.fast, 10);
    EXPECT_EQ(host.full, 0);
    EXPECT_EQ(host.armedMs, 300);
    controller.OnSettleTick();  // 300 ms after the last step: the count moved since the last tick
    EXPECT_EQ(host.full, 0);
    controller.OnCommand(2005);  // one more step restarts the wait
    controller.OnSettleTick();
    EXPECT_EQ(host.full, 0);
    controller.OnSettleTick();
    // The second tick finds no step since the one before, so one full render runs and the timer
    // stops.
    EXPECT_EQ(host.full, 1);
    EXPECT_FALSE(host.armed);
}

// Full screen and back: the cursor follows, Escape leaves only full screen, and the fit is worked out
// again for the new size.
TEST_F(Controller, FullScreenRoundTrip) {
    // Fit at 40 %; in full screen the fit is worked out again for 1920 x 1080 and the cursor is
    // hidden; Escape (2052) brings back the window and 40 %.
    controller.OnCommand(2003);
    EXPECT_EQ(controller.State().zoom, 40);
    controller.OnCommand(2018);
    EXPECT_TRUE(host.fullScreen);
    EXPECT_TRUE(controller.State().cursorHidden);
    EXPECT_EQ(controller.State().zoom, 79);  // (1920 / 2 - 10) x 100 / 1200
    controller.OnCommand(2052);
    EXPECT_FALSE(host.fullScreen);
    EXPECT_FALSE(controller.State().cursorHidden);
    EXPECT_EQ(controller.State().zoom, 40);
    controller.OnCommand(2052);  // Escape in the window does nothing
    EXPECT_FALSE(host.fullScreen);
    controller.OnCommand(2084);
    EXPECT_TRUE(host.fullScreen);
    // Command 2084 also enters full screen, and sets dualReference to 2.
    EXPECT_EQ(controller.State().dualReference, 2);
}

TEST_F(Controller, SwapTwiceGivesBackTheSidesAndOffsets) {
    doc.alignment.offsetX = 12;
    doc.alignment.offsetY = -3;
    // The exchange shows the darker image on the left and negates the offsets; a second exchange
    // undoes both.
    controller.OnCommand(2012);
    EXPECT_EQ(test::PixelAt(doc.left.image, 0, 0), 0x404040u);
    EXPECT_EQ(doc.alignment.offsetX, -12);
    controller.OnCommand(2012);
    EXPECT_EQ(test::PixelAt(doc.left.image, 0, 0), 0x808080u);
    EXPECT_EQ(doc.alignment.offsetX, 12);
    EXPECT_EQ(doc.alignment.offsetY, -3);
}

TEST_F(Controller, ExactlyOneGreyPairAndOneColourKindAreChecked) {
    controller.OnCommand(2171);
    controller.OnCommand(1525);
    int grey = 0, colour = 0;
    // Only one command of each group reads as checked, the one chosen last.
    for (int id = 2169; id <= 2172; ++id) grey += controller.Checked(id);
    for (int id = 1521; id <= 1527; ++id) colour += controller.Checked(id);
    EXPECT_EQ(grey, 1);
    EXPECT_EQ(colour, 1);
    EXPECT_TRUE(controller.Checked(2171));
    EXPECT_TRUE(controller.Checked(1525));
    // One wheel notch of 120 is one zoom step, from 100 to 110 and back.
    controller.OnWheel(120);
    EXPECT_EQ(controller.State().zoom, 110);
    controller.OnWheel(-120);
    EXPECT_EQ(controller.State().zoom, 100);
}

// Rotating both 1200 x 800 images gives them a width of 800, resets the offset and enables undo
// (2031) but not redo (2032).
TEST_F(Controller, RotationIsOneStepThatZTakesBack) {
    host.width = 1000, host.height = 700;
    controller.MutableState().zoom = 40;
    controller.MutableState().scrollX = 12;
    doc.alignment.offsetX = 7;
    EXPECT_FALSE(controller.Enabled(2031));
    ASSERT_TRUE(controller.OnCommand(2122));  // Ctrl+Right: both images a quarter turn clockwise
    EXPECT_EQ(DibWidth(doc.left.image), 800);
    EXPECT_EQ(DibWidth(doc.right.image), 800);
    EXPECT_EQ(doc.alignment.offsetX, 0);
    EXPECT_TRUE(controller.Modified());
    EXPECT_TRUE(controller.Enabled(2031));
    EXPECT_FALSE(controller.Enabled(2032));

    controller.MutableState().zoom = 75;  // the view moves on after the edit
    ASSERT_TRUE(controller.OnCommand(2031));  // Z
    EXPECT_EQ(DibWidth(doc.left.image), 1200);
    EXPECT_EQ(doc.alignment.offsetX, 7);
    // Undo restores the view saved with the edit, not the one in use when Z was pressed; the redo
    // then brings back the later zoom of 75.
    EXPECT_EQ(controller.State().zoom, 40);  // the view as it was with the picture
    EXPECT_EQ(controller.State().scrollX, 12);
    EXPECT_TRUE(controller.Enabled(2032));
    ASSERT_TRUE(controller.OnCommand(2032));  // Alt+Z
    EXPECT_EQ(DibWidth(doc.left.image), 800);
    EXPECT_EQ(controller.State().zoom, 75);

    // After an exchange, undo gives the earlier images in the order now shown.
    controller.OnCommand(2012);
    // Undo after the exchange gives the unrotated images in swapped order, with the saved offset 7
    // negated.
    controller.OnCommand(2031);
    EXPECT_EQ(test::PixelAt(doc.left.image, 0, 0), 0x404040u);
    EXPECT_EQ(doc.alignment.offsetX, -7);
}

// With a single image, 2219 and 2253 are disabled and 2252 stays enabled; rotating the fitted
// picture keeps fit mode 1 but fits it anew.
TEST_F(Controller, RightImageCommandsNeedAPairAndEditsFitAgain) {
    doc.right.image = HDIB();
    EXPECT_FALSE(controller.Enabled(2219));
    EXPECT_FALSE(controller.Enabled(2253));
    EXPECT_TRUE(controller.Enabled(2252));
    controller.OnCommand(2003);  // fit the window
    const int fitted = controller.State().zoom;
    controller.OnCommand(2122);
    EXPECT_EQ(controller.State().fitMode, 1);
    EXPECT_NE(controller.State().zoom, fitted);  // the turned picture is fitted anew
}

// Command 2252 leaves a step to undo; clearing the history (2038) asks once, and an empty queue
// answers No.
TEST_F(Controller, ClearingTheHistoryAsksAndClearingTheSettingsAsksTwice) {
    controller.OnCommand(2252);
    controller.OnCommand(2038);  // No
    EXPECT_TRUE(controller.History().CanUndo());
    host.answers = {ViewHost::Answer::Yes};
    controller.OnCommand(2038);
    EXPECT_FALSE(controller.History().CanUndo());

    host.answers = {ViewHost::Answer::Yes, ViewHost::Answer::No};
    // Clearing the settings asks twice: a No to the second question neither sets the flag nor
    // closes the window, while two Yes answers do both.
    controller.OnCommand(2075);
    EXPECT_FALSE(controller.ClearingSettings());
    EXPECT_EQ(host.closes, 0);
    host.answers = {ViewHost::Answer::Yes, ViewHost::Answer::Yes};
    controller.OnCommand(2075);
    EXPECT_TRUE(controller.ClearingSettings());
    EXPECT_EQ(host.closes, 1);
}

// Once the rotation has changed the pair, closing asks first: Cancel keeps the window whatever a
// save would give, No closes without saving, and Yes closes only if SavePicture succeeds.
TEST_F(Controller, ClosingWithChangesGoesOnOnlyOnceTheyAreSaved) {
    EXPECT_TRUE(controller.MayClose());  // nothing changed: no question
    EXPECT_TRUE(host.questions.empty());
    doc.left.source.path = "/photos/pair_l.jpg";
    controller.OnCommand(2122);
    const struct {
        ViewHost::Answer answer;
        bool saves, closes;
    } cases[] = {
        {ViewHost::Answer::Cancel, true, false},
        {ViewHost::Answer::No, false, true},
        {ViewHost::Answer::Yes, true, true},
        {ViewHost::Answer::Yes, false, false},  // the save was cancelled or failed: the edits stay on screen
    };
    for (const auto& c : cases) {
        host.answers = {c.answer};
        host.saves = c.saves;
        EXPECT_EQ(controller.MayClose(), c.closes) << int(c.answer) << " " << c.saves;
    }
    // The question names the left file in brackets, taken from the end of its path.
    EXPECT_NE(host.questions.back().find("[pair_l.jpg]"), std::string::npos);
    // A refused close also forgets a pending clearing of the settings.
    host.answers = {ViewHost::Answer::Yes, ViewHost::Answer::Yes, ViewHost::Answer::Cancel};
    // The two Yes answers confirm clearing the settings, and Cancel then answers the close
    // question.
    controller.OnCommand(2075);
    EXPECT_FALSE(controller.MayClose());
    EXPECT_FALSE(controller.ClearingSettings());
}

}  // namespace
}  // namespace orv
