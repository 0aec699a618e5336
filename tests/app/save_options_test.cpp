// The save dialogs' rules: the types and names, what each command composes, the preview's size and
// the size texts, the quality bar, the panel's parts, and the stored settings.
#include "app/save_options.h"

#include <gtest/gtest.h>

#include <cmath>

#include "app/save_settings_store.h"
#include "platform/settings_store.h"
#include "test_images.h"

namespace orv {
namespace {

// The extension is replaced only for another type: .jpeg and .JPG stay for JPEG. Only the last
// dot-part of the name counts, and a dot in a folder name is not taken for an extension.
TEST(SaveOptions, NamesFollowTheType) {
    struct Case {
        const char* name;
        SaveType type;
        const char* expected;
    };
    const Case cases[] = {
        {"photo", SaveType::Jpeg, "photo.jpg"},
        {"photo.jpg", SaveType::Png, "photo.png"},
        {"photo.jpeg", SaveType::Jpeg, "photo.jpeg"},
        {"photo.JPG", SaveType::Jpeg, "photo.JPG"},
        {"photo.tiff", SaveType::Tiff, "photo.tiff"},
        {"photo.final.bmp", SaveType::Jps, "photo.final.jps"},
        {"/pictures/v1.2/photo", SaveType::Mpo, "/pictures/v1.2/photo.mpo"},
    };
    for (const Case& c : cases) EXPECT_EQ(NameForType(c.name, c.type), c.expected) << c.name;

    // The suffixes go before the extension, or at the end when the name has none, as with the dot
    // in the folder /a.b.
    EXPECT_EQ(SideFileNames("photo.final.jpg", "_l", "_r"), std::make_pair(std::string("photo.final_l.jpg"),
                                                                            std::string("photo.final_r.jpg")));
    EXPECT_EQ(SideFileNames("/a.b/photo", "L", "R"), std::make_pair(std::string("/a.b/photoL"), std::string("/a.b/photoR")));
}

TEST(SaveOptions, EachDialogStartsOnATypeItLists) {
    // After a JPS or STJ the left-and-right dialog starts on JPEG; BMP, PNG and TIFF keep their place.
    EXPECT_EQ(StartType(SaveVariant::LeftRight, int(SaveType::Jps)), SaveType::Jpeg);
    EXPECT_EQ(StartType(SaveVariant::LeftRight, int(SaveType::Stj)), SaveType::Jpeg);
    EXPECT_EQ(StartType(SaveVariant::LeftRight, int(SaveType::Tiff)), SaveType::Tiff);
    // The left-and-right dialog does not list GIF, so it too starts on JPEG, while the stereo
    // dialog keeps GIF and STJ.
    EXPECT_EQ(StartType(SaveVariant::LeftRight, int(SaveType::Gif)), SaveType::Jpeg);
    EXPECT_EQ(StartType(SaveVariant::Stereo, int(SaveType::Gif)), SaveType::Gif);
    EXPECT_EQ(StartType(SaveVariant::Stereo, int(SaveType::Stj)), SaveType::Stj);
    // A number that matches no listed type starts on JPEG.
    EXPECT_EQ(StartType(SaveVariant::Stereo, 42), SaveType::Jpeg);
    // The MPO dialog starts on MPO whatever was saved before.
    EXPECT_EQ(StartType(SaveVariant::Mpo, int(SaveType::Png)), SaveType::Mpo);
}

TEST(SaveOptions, WhatEachCommandComposes) {
    // A true third argument turns a colour anaglyph into side by side but leaves a single image as
    // it is. Free view composes left-right-left from over/under, and MPO composes side by side
    // from a grey anaglyph.
    EXPECT_EQ(SaveComposeMode(kSaveStereo, StereoMode::ColourAnaglyph, false), StereoMode::ColourAnaglyph);
    EXPECT_EQ(SaveComposeMode(kSaveStereo, StereoMode::ColourAnaglyph, true), StereoMode::SideBySide);
    EXPECT_EQ(SaveComposeMode(kSaveStereo, StereoMode::SingleImage, true), StereoMode::SingleImage);
    EXPECT_EQ(SaveComposeMode(kSaveFreeView, StereoMode::OverUnder, false), StereoMode::TripleLeftRightLeft);
    EXPECT_EQ(SaveComposeMode(kSaveLeftRight, StereoMode::OverUnderMirrorTop, false), StereoMode::OverUnderMirrorTop);
    EXPECT_EQ(SaveComposeMode(kSaveMpo, StereoMode::GreyAnaglyph, false), StereoMode::SideBySide);
    EXPECT_TRUE(MirroredOverUnder(StereoMode::OverUnderMirrorBoth));
    EXPECT_FALSE(MirroredOverUnder(StereoMode::SideBySideMirrorLeft));
    // A single-image mode makes even the stereo command save a single picture.
    EXPECT_EQ(SaveKindFor(kSaveSingle, StereoMode::SideBySide), SaveKind::Single);
    EXPECT_EQ(SaveKindFor(kSaveStereo, StereoMode::SingleImage), SaveKind::Single);
    EXPECT_EQ(SaveKindFor(kSaveFreeView, StereoMode::SideBySide), SaveKind::FreeView);
}

TEST(SaveOptions, ThePreviewAndTheSizeTexts) {
    // Both larger pictures are previewed with the longer side at 220; 200 x 150 is small enough to
    // be previewed exactly at factor 1.
    const SavePreviewSize small = PreviewSizeFor(200, 150);
    EXPECT_TRUE(small.exactOnly);
    EXPECT_EQ(small.factor, 1);
    // The area ratio: 440 x 220 is previewed at 220 x 110, four times fewer pixels.
    const SavePreviewSize wide = PreviewSizeFor(440, 220);
    EXPECT_EQ(wide.width, 220);
    EXPECT_EQ(wide.height, 110);
    EXPECT_FALSE(wide.exactOnly);
    EXPECT_NEAR(wide.factor, std::pow(4.0, 0.85), 1e-12);
    // The second step takes the width from the picture's own sides.
    const SavePreviewSize tall = PreviewSizeFor(300, 900);
    // 300 x 900 gives height 220 and width 300 x 220 / 900 = 73.3, cut to 73.
    EXPECT_EQ(tall.width, 73);
    EXPECT_EQ(tall.height, 220);
    // The estimate at opening starts just above 1600 x 800.
    EXPECT_TRUE(EstimateAtOpening(1601, 800));
    EXPECT_FALSE(EstimateAtOpening(1600, 800));

    // An estimate is rounded down to hundreds, so 12345 shows 12300; an exact size is shown as
    // given, and the third flag adds 23 bytes to it.
    EXPECT_EQ(FileSizeText(12345, false, false), "Taille du fichier : 12300 octets environ");
    EXPECT_EQ(FileSizeText(12345, true, false), "Taille du fichier : 12345 octets exactement");
    EXPECT_EQ(FileSizeText(10000, true, true), "Taille du fichier : 10023 octets exactement");
    // 1000 bytes times the factor 3.25.
    EXPECT_EQ(EstimatedBytes(1000, 3.25), 3250u);
}

TEST(SaveOptions, TheQualityBarStaysWithinOneToNinetyNine) {
    // Home and End go to the bounds, and page steps stop at them (95 down gives 99, 5 up gives 1).
    // A line down adds one.
    EXPECT_EQ(QualityAfter(50, ScrollAction::End), 99);
    EXPECT_EQ(QualityAfter(50, ScrollAction::Home), 1);
    EXPECT_EQ(QualityAfter(95, ScrollAction::PageDown), 99);
    EXPECT_EQ(QualityAfter(5, ScrollAction::PageUp), 1);
    EXPECT_EQ(QualityAfter(1, ScrollAction::LineUp), 1);
    EXPECT_EQ(QualityAfter(70, ScrollAction::LineDown), 71);
}

TEST(SaveOptions, ThePanelShowsWhatTheTypeUses) {
    SaveSettings s;
    // PanelView turns the dialog, type, kind, mode, settings and advanced switch into the set of
    // controls shown. A side-by-side JPEG shows the quality, target, EXIF and always-side-by-side
    // boxes, and none of the others checked here.
    SavePanelView v = PanelView(SaveVariant::Stereo, SaveType::Jpeg, SaveKind::Stereo, StereoMode::SideBySide, s, false);
    EXPECT_TRUE(v.quality && v.target && v.keepExif && v.alwaysSideBySide);
    EXPECT_FALSE(v.tiff || v.noGhosts || v.stjNote || v.mpoKind || v.suffixes || v.targetBytes);

    v = PanelView(SaveVariant::Stereo, SaveType::Png, SaveKind::FreeView, StereoMode::TripleLeftRightLeft, s, false);
    EXPECT_FALSE(v.quality || v.target || v.keepExif || v.alwaysSideBySide);

    // STJ shows its note with the quality, but no EXIF box.
    v = PanelView(SaveVariant::Stereo, SaveType::Stj, SaveKind::Stereo, StereoMode::SideBySide, s, false);
    EXPECT_TRUE(v.stjNote && v.quality);
    EXPECT_FALSE(v.keepExif);

    // TIFF gets the colour list here; JPS does not.
    v = PanelView(SaveVariant::Stereo, SaveType::Tiff, SaveKind::Stereo, StereoMode::SideBySide, s, false);
    EXPECT_TRUE(v.tiff && v.colours);
    EXPECT_FALSE(PanelView(SaveVariant::Stereo, SaveType::Jps, SaveKind::Stereo, StereoMode::SideBySide, s, false).colours);

    // The target size takes the quality's place.
    s.targetOn = true;
    // With the target on, the byte field shows in place of the quality bar.
    v = PanelView(SaveVariant::Stereo, SaveType::Jpeg, SaveKind::Stereo, StereoMode::SideBySide, s, false);
    EXPECT_TRUE(v.targetBytes);
    EXPECT_FALSE(v.quality);
    s.targetOn = false;

    // Anaglyph JPEGs: the anti-ghost box, and with it off and the advanced switch on, the sampling.
    v = PanelView(SaveVariant::Stereo, SaveType::Jpeg, SaveKind::Stereo, StereoMode::ColourAnaglyph, s, false);
    EXPECT_TRUE(v.noGhosts);
    EXPECT_FALSE(v.sampling);
    v = PanelView(SaveVariant::Stereo, SaveType::Jpeg, SaveKind::Stereo, StereoMode::ColourAnaglyph, s, true);
    EXPECT_TRUE(v.sampling);
    s.noGhosts = true;
    v = PanelView(SaveVariant::Stereo, SaveType::Jpeg, SaveKind::Stereo, StereoMode::ColourAnaglyph, s, true);
    // The anti-ghost box switched on hides the sampling again, even with the advanced switch on.
    EXPECT_FALSE(v.sampling);

    // The left-and-right dialog shows the suffix fields in place of the always-side-by-side box.
    v = PanelView(SaveVariant::LeftRight, SaveType::Jpeg, SaveKind::Stereo, StereoMode::SideBySide, s, false);
    EXPECT_TRUE(v.suffixes);
    EXPECT_FALSE(v.alwaysSideBySide);

    // The MPO options: none while the EXIF is kept; the 3DS ones for a 3DS file, each opening the next.
    s.keepExif = true;
    EXPECT_FALSE(PanelView(SaveVariant::Mpo, SaveType::Mpo, SaveKind::Stereo, StereoMode::SideBySide, s, false).mpoKind);
    s.keepExif = false;
    v = PanelView(SaveVariant::Mpo, SaveType::Mpo, SaveKind::Stereo, StereoMode::SideBySide, s, false);
    EXPECT_TRUE(v.mpoKind && v.quality);
    EXPECT_FALSE(v.resize3ds || v.exifTime || v.target);
    // Each 3DS choice reveals the next pair: kind 1 shows resizing and EXIF time, and turning
    // those on shows the border and EXIF date.
    s.mpoKind = 1;
    v = PanelView(SaveVariant::Mpo, SaveType::Mpo, SaveKind::Stereo, StereoMode::SideBySide, s, false);
    EXPECT_TRUE(v.resize3ds && v.exifTime);
    EXPECT_FALSE(v.border3ds || v.exifDate);
    s.resize3ds = s.exifTime = true;
    v = PanelView(SaveVariant::Mpo, SaveType::Mpo, SaveKind::Stereo, StereoMode::SideBySide, s, false);
    EXPECT_TRUE(v.border3ds && v.exifDate);
}

// The colour list: full colour keeps BMP, PNG and TIFF in 24 bits but a GIF gets 256 colours; the
// JPEG types never reduce.
TEST(SaveOptions, TheColourListGivesThePaletteSize) {
    // A palette size of 0 means no reduction; index 0 is full colour, which only GIF, among these
    // cases, turns into 256 colours.
    const struct {
        SaveType type;
        int index, colours;
    } cases[] = {
        {SaveType::Png, 0, 0},   {SaveType::Gif, 0, 256}, {SaveType::Bmp, 1, 256}, {SaveType::Tiff, 2, 128},
        {SaveType::Gif, 5, 16},  {SaveType::Png, 8, 2},   {SaveType::Jpeg, 5, 0},  {SaveType::Gif, 9, 256},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ColoursFor(c.type, c.index), c.colours) << int(c.type) << " " << c.index;
        // The preview is reduced exactly when a palette size comes out.
        EXPECT_EQ(ReducedPreview(c.type, c.index), c.colours > 0);
    }
}

TEST(SaveOptions, TheBrowserPageShowsTheFilesWhateverTheirNames) {
    // The flags fit a decimal digit per type: GIF is the tens digit and JPEG the thousands.
    // Setting JPEG in 11 gives 1011, and clearing GIF in 1011 gives 1001, with the units digit
    // untouched.
    EXPECT_TRUE(BrowserFlag(11, SaveType::Gif));
    EXPECT_FALSE(BrowserFlag(11, SaveType::Jpeg));
    EXPECT_EQ(WithBrowserFlag(11, SaveType::Jpeg, true), 1011);
    EXPECT_EQ(WithBrowserFlag(1011, SaveType::Gif, false), 1001);
    // Each path becomes one file-URL image. The space, quote, angle brackets, # and % are
    // percent-escaped, and the page ends with a newline.
    EXPECT_EQ(BrowserPage({"/photos/a b/x\"><script>#1%.jpg", "/p/r.jpg"}),
              "<html><body><img src=\"file:///photos/a%20b/x%22%3E%3Cscript%3E%231%25.jpg\">"
              "<img src=\"file:///p/r.jpg\"></body></html>\n");
}

TEST(SaveSettingsStore, ValuesAreBroughtIntoRangeAndWrittenBack) {
    const std::string dir = test::TempDir();
    SetSettingsFile(dir + "/settings.conf");
    // Out-of-range or empty values below fall back: quality 150 to 70, an empty left suffix to _l,
    // and TIFF compression 9 to 0. The right suffix is cut to 19 characters.
    RegWriteString("nQuality", "150");
    RegWriteString("Leftname", "");
    RegWriteString("Rightname", "-right-side-of-a-very-long-name");
    // The target setting packs the on flag and the byte count as two numbers.
    RegWriteString("nTgtSize", "1,10240");
    RegWriteString("TiffComp", "9");
    SaveSettings s = LoadSaveSettings();
    EXPECT_EQ(s.quality, 70);
    EXPECT_EQ(s.leftSuffix, "_l");
    EXPECT_EQ(s.rightSuffix, "-right-side-of-a-ve");  // 19 characters
    EXPECT_TRUE(s.targetOn);
    EXPECT_EQ(s.targetBytes, 10240u);
    EXPECT_EQ(s.tiffCompression, 0);

    s.quality = 85;
    s.targetOn = false;
    s.folder = dir;
    StoreSaveSettings(s);
    EXPECT_EQ(RegReadString("nQuality"), "85");
    // Switching the target off keeps the byte count and writes only the flag as 0.
    EXPECT_EQ(RegReadString("nTgtSize"), "0,10240");
    // The folder reads back as stored.
    EXPECT_EQ(LoadSaveSettings().folder, dir);
    SetSettingsFile("");
}

}  // namespace
}  // namespace orv
