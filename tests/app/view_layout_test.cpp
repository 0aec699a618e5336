// The view's geometry: panes per arrangement and spacing, scrolling, the picture under the mouse, the
// hover zones, the navigator, the grid and the automatic scrolling.
#include "app/view_layout.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

TEST(LayoutPanes, ArrangementsAndSpacings) {
    // A 1000 x 800 view with a 5-pixel margin; the display images are 300 x 200 (the adjustment view's
    // worked example) unless a case says otherwise.
    const std::array<Extent, 3> small = {Extent{300, 200}, Extent{300, 200}, Extent{300, 200}};
    const std::array<Extent, 3> large = {Extent{3000, 2000}, Extent{3000, 2000}, Extent{3000, 2000}};
    struct Case {
        StereoMode mode;
        int spacing;
        std::array<Extent, 3> images;
        std::array<PaneRect, 3> panes;
    } cases[] = {
        // Side by side: each picture in its half, centred, meeting in the middle, or at the edges.
        {StereoMode::SideBySide, 0, small, {PaneRect{}, {100, 300, 300, 200}, {600, 300, 300, 200}}},
        {StereoMode::SideBySide, 1, small, {PaneRect{}, {195, 300, 300, 200}, {505, 300, 300, 200}}},
        {StereoMode::SideBySide, 2, small, {PaneRect{}, {5, 300, 300, 200}, {695, 300, 300, 200}}},
        // A picture larger than its half fills it less the margins.
        {StereoMode::SideBySide, 0, large, {PaneRect{}, {5, 5, 490, 790}, {505, 5, 490, 790}}},
        // Over/under: the halves are the top and the bottom.
        {StereoMode::OverUnder, 0, small, {PaneRect{}, {350, 100, 300, 200}, {350, 500, 300, 200}}},
        {StereoMode::OverUnder, 1, small, {PaneRect{}, {350, 195, 300, 200}, {350, 405, 300, 200}}},
        {StereoMode::OverUnder, 2, small, {PaneRect{}, {350, 5, 300, 200}, {350, 595, 300, 200}}},
        // The half-height pair is two pictures, one above the other.
        {StereoMode::HalfHeightOverUnder, 0, small, {PaneRect{}, {350, 100, 300, 200}, {350, 500, 300, 200}}},
        // The adjustment view: the blend below, the pictures above.
        {StereoMode::AdjustmentView, 0, small, {PaneRect{345, 500, 300, 200}, {100, 100, 300, 200}, {600, 100, 300, 200}}},
        {StereoMode::AdjustmentView, 1, small, {PaneRect{345, 405, 300, 200}, {195, 195, 300, 200}, {505, 195, 300, 200}}},
        {StereoMode::AdjustmentView, 2, small, {PaneRect{345, 595, 300, 200}, {5, 5, 300, 200}, {695, 5, 300, 200}}},
        // One picture: centred, at most the view less the margins.
        {StereoMode::ColourAnaglyph, 0, small, {PaneRect{350, 300, 300, 200}, PaneRect{}, PaneRect{}}},
        {StereoMode::RowInterlace, 2, large, {PaneRect{5, 5, 990, 790}, PaneRect{}, PaneRect{}}},
    };
    for (const Case& c : cases) {
        const auto panes = LayoutPanes(c.mode, c.spacing, 1000, 800, 5, c.images);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(panes[i], c.panes[i]) << "mode " << int(c.mode) << " spacing " << c.spacing << " pane " << i
                                            << ": " << panes[i].x << "," << panes[i].y << " " << panes[i].width << "x"
                                            << panes[i].height;
        }
    }
    // The half-height pair shows its two pictures, like the other two-picture arrangements.
    EXPECT_TRUE(ShowsTwoPanes(StereoMode::HalfHeightOverUnder));
    EXPECT_TRUE(ShowsTwoPanes(StereoMode::OverUnderMirrorBoth));
    EXPECT_FALSE(ShowsTwoPanes(StereoMode::AdjustmentView));
    EXPECT_FALSE(ShowsTwoPanes(StereoMode::GreyAnaglyph));
}

TEST(ViewScrolling, CentringMirroringAndTheScreenPhase) {
    EXPECT_EQ(ScrollMax(1200, 500), 700);
    EXPECT_EQ(ScrollMax(300, 500), 0);
    EXPECT_EQ(ScrollState({300, 200}, {300, 200}), 0);
    EXPECT_EQ(ScrollState({900, 200}, {300, 200}), 1);
    EXPECT_EQ(ScrollState({300, 900}, {300, 200}), 2);
    EXPECT_EQ(ScrollState({900, 900}, {300, 200}), 3);

    EXPECT_EQ(PaneSource(300, 500, 40, false), -100);  // smaller than the pane: centred, whatever the scroll
    EXPECT_EQ(PaneSource(1200, 500, 40, false), 40);
    EXPECT_EQ(PaneSource(1200, 500, 40, true), 660);   // the mirrored pane moves the other way
    EXPECT_EQ(PaneSource(1200, 500, 5000, false), 700);  // a position past the end is held at it
    EXPECT_TRUE(MirroredScrollX(StereoMode::SideBySideMirrorRight));
    EXPECT_FALSE(MirroredScrollX(StereoMode::SideBySideMirrorBoth));
    EXPECT_TRUE(MirroredScrollY(StereoMode::OverUnderMirrorTop));

    // The row-interlaced picture keeps the left image on the same screen rows: moving the window one
    // row down moves the source one row on.
    struct Case {
        StereoMode mode;
        int screenX, screenY, height, x, y, wantX, wantY;
    } cases[] = {
        {StereoMode::RowInterlace, 0, 10, 100, 0, 0, 0, 0},
        {StereoMode::RowInterlace, 0, 11, 100, 0, 0, 0, 1},
        {StereoMode::RowInterlace, 0, 11, 101, 0, 0, 0, 0},
        {StereoMode::RowInterlace, 0, -3, 100, 0, 4, 0, 5},   // a screen left of or above the first one
        {StereoMode::ColumnInterlace, 7, 0, 100, 2, 0, 3, 0},
        {StereoMode::SharpLcd, 8, 0, 100, 2, 0, 2, 0},
        {StereoMode::DlpCheckerboard, 1, 1, 100, 0, 0, 0, 0},  // pc 1, pr 1: (x + y) even matches
        {StereoMode::DlpCheckerboard, 1, 0, 100, 0, 0, 1, 0},
        {StereoMode::ColourAnaglyph, 1, 1, 100, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        int x = c.x, y = c.y;
        InterlacePhase(c.mode, c.screenX, c.screenY, c.height, x, y);
        EXPECT_EQ(x, c.wantX) << int(c.mode) << " at " << c.screenX << "," << c.screenY;
        EXPECT_EQ(y, c.wantY) << int(c.mode) << " at " << c.screenX << "," << c.screenY;
    }
}

TEST(ViewMouse, PictureCoordinatesAndHoverZones) {
    EXPECT_EQ(PaneToImage(10, 0, 50), 20);
    EXPECT_EQ(PaneToImage(3, 0, 200), 2);
    EXPECT_EQ(PaneToImage(10, 90, 100), 100);
    EXPECT_EQ(PaneToImage(100000, 100000, 1), 20000000);  // no overflow at the smallest zoom

    // A 500 x 400 pane: the tenths at the sides step through the folder, along an axis that does not scroll.
    EXPECT_EQ(HoverZone(10, 200, 500, 400, 0), 1);
    EXPECT_EQ(HoverZone(460, 200, 500, 400, 0), 2);
    EXPECT_EQ(HoverZone(250, 20, 500, 400, 0), 2);  // the top tenth: next
    EXPECT_EQ(HoverZone(250, 380, 500, 400, 0), 1);
    EXPECT_EQ(HoverZone(250, 200, 500, 400, 0), 0);
    EXPECT_EQ(HoverZone(10, 200, 500, 400, 1), 0);   // the picture scrolls sideways: the edges drag
    EXPECT_EQ(HoverZone(250, 20, 500, 400, 1), 2);
    EXPECT_EQ(HoverZone(250, 20, 500, 400, 3), 0);
}

TEST(ViewNavigator, FrameAndDrag) {
    // A 200 x 100 thumbnail of a 2000 x 1000 picture, 500 x 400 of it shown from (600, 300).
    EXPECT_EQ(NavigatorFrame({200, 100}, {2000, 1000}, {500, 400}, 600, 300), (PaneRect{60, 30, 50, 40}));
    // A picture smaller than the pane: the frame is the whole thumbnail.
    EXPECT_EQ(NavigatorFrame({200, 100}, {200, 100}, {500, 400}, 0, 0), (PaneRect{0, 0, 200, 100}));
    EXPECT_EQ(NavigatorDragToScroll(5, 200, 2000), -50);
}

TEST(ViewSettings, GridSpeedAndInterval) {
    struct GridCase {
        const char* text;
        GridSettings grid;
    } grids[] = {
        {"", {false, 10, 10}},
        {"100100", {false, 10, 10}},
        {"30041", {true, 3, 4}},
        {"garbage", {false, 10, 10}},
        {"1", {true, 10, 10}},  // no rows or columns stored: the default ten
    };
    for (const GridCase& c : grids) EXPECT_EQ(GridFromSetting(c.text), c.grid) << c.text;
    EXPECT_EQ(GridToSetting({true, 3, 4}), "30041");
    EXPECT_EQ(GridLines(3, 400), (std::vector<int>{100, 200, 300}));

    EXPECT_EQ(ScrollSpeedFromSetting(""), (ScrollSpeed{4, 4}));
    EXPECT_EQ(ScrollSpeedFromSetting("7012"), (ScrollSpeed{7, 12}));
    EXPECT_EQ(ScrollSpeedFromSetting("5000"), (ScrollSpeed{5, 1}));  // delay 0 would spin
    EXPECT_EQ(ScrollSpeedFromSetting("12"), (ScrollSpeed{1, 12}));   // step 0 would not move
    EXPECT_EQ(ScrollSpeedToSetting({5, 4}), "5004");
    EXPECT_EQ(SpeedUp({4, 4}), (ScrollSpeed{5, 4}));
    EXPECT_EQ(SpeedDown({4, 4}), (ScrollSpeed{3, 4}));
    EXPECT_EQ(SpeedDown({1, 4}), (ScrollSpeed{1, 5}));
    EXPECT_EQ(SpeedUp({1, 6}), (ScrollSpeed{1, 5}));
    EXPECT_EQ(SpeedDown({1, 999}), (ScrollSpeed{1, 999}));  // slowing down stops at a bound
    EXPECT_EQ(SpeedUp({999, 4}), (ScrollSpeed{999, 4}));

    // Back and forth between 0 and the end; round in a panorama.
    int position = 8, direction = 1;
    AutoScrollTick(position, direction, 4, 10, false);
    EXPECT_EQ(position, 10);
    EXPECT_EQ(direction, -1);
    AutoScrollTick(position, direction, 4, 10, false);
    EXPECT_EQ(position, 6);
    position = 2;
    AutoScrollTick(position, direction, 4, 10, false);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(direction, 1);
    position = 8;
    AutoScrollTick(position, direction, 4, 10, true);
    EXPECT_EQ(position, 2);

    EXPECT_EQ(AlternationInterval(10), 10);
    EXPECT_EQ(AlternationInterval(600), 600);
    EXPECT_EQ(AlternationInterval(601), 10);
    EXPECT_EQ(AlternationInterval(0), 10);
}

}  // namespace
}  // namespace orv
