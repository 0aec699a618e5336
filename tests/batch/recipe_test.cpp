// The multi-conversion recipe: its setting and job files, and the values the panel types into it.
#include "batch/recipe.h"

#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <string>
#include <vector>

#include "base/strings.h"
#include "batch/recipe_file.h"
#include "french_locale.h"
#include "test_images.h"

namespace orv {
namespace {

// A JPG anaglyph recipe with every group written: each value differs from its default.
Recipe JpgAnaglyph() {
    // Each field must match its key in kJpgAnaglyphFile, because the writer's output is compared
    // with that string byte for byte; changing a value here means changing the string too.
    Recipe r;
    r.InputOrientation_L = 1;
    r.InputOrientation_R = 3;
    r.Resize = 1;
    r.Absolute = 1;
    r.Absolute1 = 2;
    r.AutoCrop = 1;
    r.Crop = 1;
    r.InputFileType = 4;
    r.OutputFileType = 15;
    // The file is a JPEG one: JpegQuality, AddThumbnail, RemadeThumbnail and NoCompressionGhosting
    // follow TargetSizeOn in it. HandEditedFromJpgToTiffReadsOnlyTheTiffKeys rewrites this key to
    // 4.
    r.OutputFileExt = 1;
    r.ResizeWidth = 1920;
    r.ResizeHeight = 1080;
    r.CropLeft = 10;
    r.CropTop = 20;
    r.CropRight = 30;
    r.CropBottom = 40;
    r.SharpenOn = 1;
    r.AutoColorAdjustment = 2;
    r.Sharpen = 12;
    r.GammaOn = 1;
    r.Gamma_L = 150;
    r.Gamma_R = 95;
    r.Swap = 1;
    r.RightImageFolderOn = 1;
    r.FilePrefix = "ana_";
    r.OutputFolder = "/photos/sortie";
    r.RightImageFolder = "/photos/droite";
    r.JpegQuality = 85;
    r.AddThumbnail = 1;
    r.RemadeThumbnail = 1;
    r.NoCompressionGhosting = 1;
    r.SaveBorders = 1;
    // The fourteen values go in order to the keys ShowBorder through BorderLRSpaceColor in the
    // file text.
    r.border = {1, 5, 10, 16711680, 1, 3, 6, 65280, 2, 4, 255, 8421504, 20, 32768};
    r.AddLogo = 1;
    // The ten values go in order to LogoPosition through LogoFile, with a negative depth to carry
    // a sign through the text.
    r.logo = {3, 15, 25, -4, 1, 60, 64, 1, 16777215, "/photos/logo.bmp"};
    r.AutoAlignment = 1;
    r.AutoAlignArrange = 1;
    r.AutoAlignBarrel = 1;
    r.AutoAlignReport = 1;
    r.AutoAlignDeviation = 3;
    r.ValueAlignOn = 1;
    // Negative and positive alignment values on each side check that signs survive writing and
    // reading.
    r.Rotation_L = -12;
    r.Rotation_R = 7;
    r.Barrel_L = 5;
    r.Barrel_R = -5;
    r.PerspectiveV_L = 3;
    r.PerspectiveV_R = -3;
    r.PerspectiveH_L = 2;
    r.PerspectiveH_R = -2;
    r.Size_L = 1010;
    r.Size_R = 990;
    r.Position_H = -25;
    r.Position_V = 4;
    r.AddText = 1;
    // Thirteen numbers go to TextPosition through FontAntialiase, then InputText, then the font's
    // thirteen numbers and face name. The text holds an apostrophe and non-ASCII bytes, yet the
    // writer puts it unquoted. The Y offset's key is spelled TextPositionY-offset, unlike the X
    // one.
    r.text = {5, 12, 34, 6, 1, 48, 128, 1, 2, 3, 4210752, 16777215, 1, "Vacances d'été 2009",
              {-24, 11, 900, 900, 700, 1, 1, 1, 1, 3, 2, 1, 34, "DejaVu Sans"}};
    return r;
}

// Spelled out key by key, in the order the file format gives.
constexpr const char* kJpgAnaglyphFile =
    "[Data]\r\nMultiConvFile=1\r\nInputOrientation_L=1\r\nInputOrientation_R=3\r\nResize=1\r\nAbsolute=1\r\n"
    "Absolute1=2\r\nAutoCrop=1\r\nCrop=1\r\nInputFileType=4\r\nOutputFileType=15\r\nOutputFileExt=1\r\n"
    "ResizeWidth=1920\r\nResizeHeight=1080\r\nCropLeft=10\r\nCropTop=20\r\nCropRight=30\r\nCropBottom=40\r\n"
    "SharpenOn=1\r\nAutoColorAdjustment=2\r\nSharpen=12\r\nGammaOn=1\r\nGamma_L=150\r\nGamma_R=95\r\nSwap=1\r\n"
    "RightImageFolderOn=1\r\nFilePrefix=ana_\r\nOutputFolder=/photos/sortie\r\nRightImageFolder=/photos/droite\r\n"
    "TargetSizeOn=0\r\nJpegQuality=85\r\nAddThumbnail=1\r\nRemadeThumbnail=1\r\nNoCompressionGhosting=1\r\n"
    "SaveBorders=1\r\nShowBorder=1\r\nBorderOuterDisplay=5\r\nBorderOuterSave=10\r\nBorderOuterColor=16711680\r\n"
    "BorderMiddleRoundCorners=1\r\nBorderMiddleDisplay=3\r\nBorderMiddleSave=6\r\nBorderMiddleColor=65280\r\n"
    "BorderInnerDisplay=2\r\nBorderInnerSave=4\r\nBorderInnerColor=255\r\nBorderBackground=8421504\r\n"
    "BorderLRSpace=20\r\nBorderLRSpaceColor=32768\r\n"
    "AddLogo=1\r\nLogoPosition=3\r\nLogoPositionXoffset=15\r\nLogoPositionYoffset=25\r\nLogoPositionDepth=-4\r\n"
    "UseLogoZone=1\r\nLogoZoneHeight=60\r\nLogoZoneColor=64\r\nUseLogoTransparencyColor=1\r\n"
    "LogoTransparencyColor=16777215\r\nLogoFile=/photos/logo.bmp\r\n"
    "AutoAlignment=1\r\nAutoAlignArrange=1\r\nAutoAlignBarrel=1\r\nAutoAlignReport=1\r\nAutoAlignDeviation=3\r\n"
    "ValueAlignOn=1\r\nRotation_L=-12\r\nRotation_R=7\r\nBarrel_L=5\r\nBarrel_R=-5\r\nPerspectiveV_L=3\r\n"
    "PerspectiveV_R=-3\r\nPerspectiveH_L=2\r\nPerspectiveH_R=-2\r\nSize_L=1010\r\nSize_R=990\r\nPosition_H=-25\r\n"
    "Position_V=4\r\n"
    "AddText=1\r\nTextPosition=5\r\nTextPositionXoffset=12\r\nTextPositionY-offset=34\r\nTextPositionDepth=6\r\n"
    "UseTextZone=1\r\nZoneHeight=48\r\nZoneColor=128\r\nUseShadow=1\r\nUseShadowX=2\r\nUseShadowY=3\r\n"
    "ShadowColor=4210752\r\nTextColor=16777215\r\nFontAntialiase=1\r\nInputText=Vacances d'été 2009\r\n"
    "FontHeight=-24\r\nFontWidth=11\r\nFontEscapement=900\r\nFontOrientation=900\r\nFontWeight=700\r\n"
    "FontItalic=1\r\nFontUnderline=1\r\nFontStrikeOut=1\r\nFontCharSet=1\r\nFontOutPrecision=3\r\n"
    "FontClipPrecision=2\r\nFontQuality=1\r\nFontPitchAndFamily=34\r\nFontFaceName=DejaVu Sans\r\n";

// TIFF output with every group switched off.
Recipe Tiff() {
    // Everything else stays at its default, so kTiffFile shows that a switched-off group writes
    // only its switch, such as SaveBorders=0 with no border keys.
    Recipe r;
    r.InputFileType = 1;
    r.OutputFileType = 5;
    r.OutputFileExt = 4;
    r.OutputFolder = "/photos/tiff";
    r.ColorDepth = 3;
    r.TiffComp = 2;
    return r;
}

// For TIFF, ColorDepth and TiffComp sit where the JPEG file has TargetSizeOn through
// NoCompressionGhosting. The untouched gammas are written as 100 and the other numbers as 0.
constexpr const char* kTiffFile =
    "[Data]\r\nMultiConvFile=1\r\nInputOrientation_L=0\r\nInputOrientation_R=0\r\nResize=0\r\nAbsolute=0\r\n"
    "Absolute1=0\r\nAutoCrop=0\r\nCrop=0\r\nInputFileType=1\r\nOutputFileType=5\r\nOutputFileExt=4\r\n"
    "ResizeWidth=0\r\nResizeHeight=0\r\nCropLeft=0\r\nCropTop=0\r\nCropRight=0\r\nCropBottom=0\r\n"
    "SharpenOn=0\r\nAutoColorAdjustment=0\r\nSharpen=0\r\nGammaOn=0\r\nGamma_L=100\r\nGamma_R=100\r\nSwap=0\r\n"
    "RightImageFolderOn=0\r\nFilePrefix=\r\nOutputFolder=/photos/tiff\r\nRightImageFolder=\r\n"
    "ColorDepth=3\r\nTiffComp=2\r\n"
    "SaveBorders=0\r\nAddLogo=0\r\nAutoAlignment=0\r\nValueAlignOn=0\r\nAddText=0\r\n";

// JPS output at a target size (no quality, no anti-ghosting switch for a side-by-side picture).
Recipe JpsTargetSize() {
    // Checked only as a substring: TargetSize follows TargetSizeOn=1, with no JpegQuality before
    // AddThumbnail and no NoCompressionGhosting before SaveBorders.
    Recipe r;
    r.OutputFileExt = 2;
    r.TargetSizeOn = 1;
    r.TargetSize = 250000;
    r.RemadeThumbnail = 1;
    return r;
}

// BMP output: a colour reduction and no TIFF compression.
Recipe Bmp() {
    // ColorDepth comes straight before SaveBorders, with no TiffComp key after it.
    Recipe r;
    r.OutputFileExt = 0;
    r.ColorDepth = 8;
    return r;
}

// Raw bytes, so CRLF line ends and UTF-8 letters compare exactly with the expected literals.
std::string FileText(const std::string& path) {
    const std::vector<uint8_t> bytes = test::ReadBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// The text goes to disk as bytes with no line-end conversion, so refusals see exactly what the
// caller built.
void WriteText(const std::string& path, const std::string& text) {
    test::WriteBytes(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// Only the first occurrence is replaced. A missing pattern fails the current test but still
// returns the text unchanged, so the case then runs on unedited text.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// The two full recipes must give their literals exactly, key order and CRLF included. The other
// two are checked only around the keys they write differently.
TEST(RecipeFile, WritesItsKeysInOrderAndOnlyTheGroupsSwitchedOn) {
    EXPECT_EQ(RecipeText(JpgAnaglyph()), kJpgAnaglyphFile);
    EXPECT_EQ(RecipeText(Tiff()), kTiffFile);
    const std::string jps = RecipeText(JpsTargetSize());
    EXPECT_NE(jps.find("\r\nTargetSizeOn=1\r\nTargetSize=250000\r\nAddThumbnail=0\r\nRemadeThumbnail=1\r\n"
                       "SaveBorders=0"),
              std::string::npos)
        << jps;
    const std::string bmp = RecipeText(Bmp());
    EXPECT_NE(bmp.find("\r\nColorDepth=8\r\nSaveBorders=0"), std::string::npos) << bmp;
}

// Every field goes through a file and back, in the C locale and in a French one (whose decimal comma
// must change nothing).
TEST(RecipeFile, EveryFieldReadsBackInAnyLocale) {
    const std::string dir = test::TempDir();
    // Each recipe is loaded starting from a default Recipe. A field the reader skips would then
    // come back as its default and fail the == comparison; the read recipe's text is printed to
    // show which key differs.
    const auto roundTrip = [&](const char* locale) {
        SCOPED_TRACE(locale);
        for (const Recipe& recipe : {JpgAnaglyph(), Tiff(), JpsTargetSize(), Bmp()}) {
            // All four recipes reuse r.mcv, so each save must replace the previous file's whole
            // content.
            ASSERT_TRUE(SaveRecipe(dir + "/r.mcv", recipe));
            std::string error;
            const std::optional<Recipe> read = LoadRecipe(dir + "/r.mcv", Recipe(), &error);
            ASSERT_TRUE(read) << error;
            EXPECT_TRUE(*read == recipe) << RecipeText(*read);
        }
        // Saving again after the loads checks that the bytes written still equal the literal,
        // separators included.
        ASSERT_TRUE(SaveRecipe(dir + "/jpg.mcv", JpgAnaglyph()));
        EXPECT_EQ(FileText(dir + "/jpg.mcv"), kJpgAnaglyphFile);
    };
    roundTrip("C");
    // LC_ALL is switched to a French locale after the C round trip has already run. Where none can
    // be built, the rest is skipped.
    test::FrenchLocale french(LC_ALL);
    if (!french.active()) GTEST_SKIP() << "no French locale can be built here";
    // GammaText must keep a point even when the locale's decimal separator is a comma.
    ASSERT_EQ(GammaText(150), "1.50");
    roundTrip("fr_FR");
}

// Texts the file format cannot hold as they stand: blanks at the ends and enclosing quotes are kept
// by quoting, line breaks become spaces.
TEST(RecipeFile, TextsWithBlanksQuotesAndLineBreaks) {
    // Each case gives the text, the exact value written after InputText= and what the parser
    // returns. A blank at either end, or quotes at both ends, make the writer wrap the value in
    // double quotes. A quote at one end only is written as it stands. CR LF becomes two spaces, so
    // the key stays on one line.
    const struct {
        std::string text, written, read;
    } cases[] = {
        {" lead", "\" lead\"", " lead"},
        {"trail\t", "\"trail\t\"", "trail\t"},
        {"\"quoted\"", "\"\"quoted\"\"", "\"quoted\""},
        {"'single'", "\"'single'\"", "'single'"},
        {"\"half", "\"half", "\"half"},
        {"two\r\nlines", "two  lines", "two  lines"},
    };
    for (const auto& c : cases) {
        Recipe recipe;
        // InputText is written only when AddText is 1; kTiffFile, with AddText=0, has no text
        // keys.
        recipe.AddText = 1;
        recipe.text.InputText = c.text;
        const std::string text = RecipeText(recipe);
        EXPECT_NE(text.find("\r\nInputText=" + c.written + "\r\n"), std::string::npos) << text;
        // A null error pointer is accepted here.
        const std::optional<Recipe> read = ParseRecipe(text, Recipe(), nullptr);
        ASSERT_TRUE(read);
        EXPECT_EQ(read->text.InputText, c.read);
    }
}

// A file written for JPG and turned to TIFF by hand: the TIFF keys are read (a missing one as 0), the
// JPEG keys still in the file are not, and their values stay as they were.
TEST(RecipeFile, HandEditedFromJpgToTiffReadsOnlyTheTiffKeys) {
    // The JPEG keys stay in the text while OutputFileExt now says TIFF. TiffComp is appended at
    // the end and ColorDepth is absent.
    const std::string text = Replaced(kJpgAnaglyphFile, "OutputFileExt=1", "OutputFileExt=4") + "TiffComp=3\r\n";
    // current supplies the fields whose keys are skipped, so JpegQuality 40 and AddThumbnail 0
    // must survive although the file says 85 and 1.
    Recipe current = Tiff();
    current.JpegQuality = 40;
    current.AddThumbnail = 0;
    current.ColorDepth = 5;
    std::string error;
    const std::optional<Recipe> read = ParseRecipe(text, current, &error);
    ASSERT_TRUE(read) << error;
    Recipe expected = JpgAnaglyph();
    expected.OutputFileExt = 4;
    // A missing key of a group that is read gives 0, so ColorDepth is 0 rather than current's 5.
    expected.ColorDepth = 0;
    expected.TiffComp = 3;
    expected.JpegQuality = 40;
    expected.AddThumbnail = 0;
    // These two are skipped like the other JPEG keys and keep the values of Tiff(), which leaves
    // them at 0.
    expected.RemadeThumbnail = 0;
    expected.NoCompressionGhosting = 0;
    EXPECT_TRUE(*read == expected) << RecipeText(*read);
}

// What people type into such files: keys in any case, blanks, LF line ends, comments, other sections
// and a byte order mark. A key there twice counts once, the first time; a group switched off is not
// read; missing keys of a group that is read give 0 and ""; values beyond their clamps are held there;
// long texts are cut to 255 bytes without splitting a character, paths are not.
TEST(RecipeFile, HandWrittenFilesAreRead) {
    // This 301-byte path checks that paths are exempt from the 255-byte cut applied to other
    // texts.
    const std::string longPath = "/" + std::string(300, 'p');
    // The text opens with a UTF-8 byte order mark and a ; comment, then an [Other] section whose
    // keys are ignored. After it comes a "[ data ]" header, with blanks and lower case, that still
    // counts as the Data section. SHARPEN=80 wins over the later sharpen=5 and is clamped to 64;
    // Gamma_L 0 becomes 1 and +900 becomes 500. FilePrefix is 254 x's plus a two-byte é, 256 bytes
    // in all.
    const std::string text = "\xEF\xBB\xBF; made by hand\n[Other]\nMultiConvFile=0\nSharpen=3\n[ data ]\n"
                             "  multiconvfile = 1 \nSHARPEN = 80\nsharpen=5\nGamma_L=0\nGamma_R=+900\n"
                             "# a comment\nFilePrefix=" + std::string(254, 'x') + "é\nOutputFolder=" + longPath +
                             "\nSaveBorders=0\nShowBorder=1\nAddText=1\nInputText='  padded '\n";
    // current has every group on. After the parse, a field equal to current was skipped, and a
    // field at 0 or "" was missing from a group that was read.
    Recipe current = JpgAnaglyph();
    std::string error;
    const std::optional<Recipe> read = ParseRecipe(text, current, &error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->Sharpen, 64);
    EXPECT_EQ(read->Gamma_L, 1);
    EXPECT_EQ(read->Gamma_R, 500);
    EXPECT_EQ(read->FilePrefix, std::string(254, 'x'));  // "é" is two bytes: it would end at byte 256
    EXPECT_EQ(read->OutputFolder, longPath);
    EXPECT_EQ(read->InputOrientation_L, 0);  // missing
    EXPECT_EQ(read->RightImageFolder, "");
    EXPECT_EQ(read->OutputFileExt, 0);  // BMP: ColorDepth read (0), the JPEG keys not
    EXPECT_EQ(read->JpegQuality, current.JpegQuality);
    // SaveBorders=0 switches the border group off, so the ShowBorder=1 below it is ignored and all
    // border values stay current's.
    EXPECT_EQ(read->SaveBorders, 0);
    EXPECT_TRUE(read->border == current.border);
    // Single quotes are removed like double ones, and the blanks inside them are kept.
    EXPECT_EQ(read->text.InputText, "  padded ");
    // AddText=1 makes the whole text group be read, so its missing keys give 0 and "" instead of
    // current's values.
    EXPECT_EQ(read->text.TextPositionXoffset, 0);
    EXPECT_EQ(read->text.font.FontFaceName, "");
    // AddLogo is absent and reads as 0; with the logo group off, its values stay current's.
    EXPECT_EQ(read->AddLogo, 0);
    EXPECT_TRUE(read->logo == current.logo);
}

// Anything but a setting file, or a value the recipe cannot take, gives a reason naming the key and
// no recipe, so the caller's stays as it was.
TEST(RecipeFile, RefusesWhatItCannotTakeAndSaysWhy) {
    // Each case alters one key of the valid TIFF text, and the expected reason is matched as a
    // substring. The limits shown: OutputFileExt 0..7, OutputFileType 0..29, InputFileType 0..5,
    // TiffComp 0..3, ColorDepth 0..8, switches 0 or 1, paths up to 4095 bytes (the case has 4096),
    // the whole text under 1 MiB. A NUL byte counts as binary data.
    const std::string good = kTiffFile;
    const struct {
        std::string text;
        std::string reason;  // part of it
    } cases[] = {
        {"", "not a multi-conversion setting file"},
        {Replaced(good, "MultiConvFile=1", "MultiConvFile=0"), "no MultiConvFile=1"},
        {Replaced(good, "MultiConvFile=1", "MultiConvFile=2"), "no MultiConvFile=1"},
        {Replaced(good, "MultiConvFile=1", "MultiConvFile=yes"), "no MultiConvFile=1"},
        {Replaced(good, "[Data]", "[Other]"), "no MultiConvFile=1"},
        {Replaced(good, "Sharpen=0", "Sharpen=abc"), "Sharpen: 'abc' is not a whole number"},
        {Replaced(good, "CropTop=0", "CropTop=1.5"), "CropTop: '1.5' is not a whole number"},
        {Replaced(good, "ResizeWidth=0", "ResizeWidth=99999999999"), "ResizeWidth: '99999999999' is beyond"},
        {Replaced(good, "CropLeft=0", "CropLeft="), "CropLeft: no value"},
        {Replaced(good, "OutputFileExt=4", "OutputFileExt=8"), "OutputFileExt: 8 is beyond 0..7"},
        {Replaced(good, "OutputFileType=5", "OutputFileType=30"), "OutputFileType: 30 is beyond 0..29"},
        {Replaced(good, "InputFileType=1", "InputFileType=-1"), "InputFileType: -1 is beyond 0..5"},
        {Replaced(good, "InputOrientation_R=0", "InputOrientation_R=6"), "InputOrientation_R: 6 is beyond"},
        {Replaced(good, "TiffComp=2", "TiffComp=4"), "TiffComp: 4 is beyond 0..3"},
        {Replaced(good, "ColorDepth=3", "ColorDepth=9"), "ColorDepth: 9 is beyond 0..8"},
        {Replaced(good, "Resize=0", "Resize=2"), "Resize: 2 is not 0 or 1"},
        {Replaced(good, "AddText=0", "AddText=-1"), "AddText: -1 is not 0 or 1"},
        {Replaced(good, "FilePrefix=", "FilePrefix=../up_"), "FilePrefix: '../up_' holds a '/'"},
        {Replaced(good, "OutputFolder=/photos/tiff", "OutputFolder=/" + std::string(4095, 'p')),
         "OutputFolder: a path longer than 4095 bytes"},
        {good + std::string("Swap=\0\r\n", 8), "binary data"},
        {good + std::string(1 << 20, ' '), "larger than 1 MiB"},
    };
    // Every refusal returns no recipe and an error with no CR or LF, so the message fits on one
    // line.
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(ParseRecipe(c.text, Tiff(), &error)) << c.reason;
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
        EXPECT_EQ(error.find_first_of("\r\n"), std::string::npos) << error;
    }

    const std::string dir = test::TempDir();
    // MultiConvFile=0 in an otherwise valid file must be refused just as garbage is.
    WriteText(dir + "/other.mcv", Replaced(good, "MultiConvFile=1", "MultiConvFile=0"));
    std::string error;
    Recipe recipe = JpgAnaglyph();
    // This is how callers use LoadRecipe: the recipe is replaced only when one comes back, so the
    // refused file leaves JpgAnaglyph() as it was.
    if (const std::optional<Recipe> read = LoadRecipe(dir + "/other.mcv", recipe, &error)) recipe = *read;
    EXPECT_TRUE(recipe == JpgAnaglyph());
    // A missing file gives exactly "no such file" as its error.
    EXPECT_FALSE(LoadRecipe(dir + "/missing.mcv", recipe, &error));
    EXPECT_EQ(error, "no such file");
}

// A resize whose width or height was left out of the file reads as 0 and is refused before a run, by
// the name of the field; so is a prefix typed with a folder in it.
TEST(RecipeCheck, RefusesASizeOfZeroAndAPrefixWithAFolder) {
    // ResizeWidth is absent from a resize group that is switched on. The parser accepts it as 0,
    // and CheckRecipe, not the parser, refuses it before a run.
    const std::optional<Recipe> read =
        ParseRecipe("[Data]\nMultiConvFile=1\nResize=1\nResizeHeight=600\n", Recipe(), nullptr);
    ASSERT_TRUE(read);
    EXPECT_NE(CheckRecipe(*read).find("ResizeWidth is 0"), std::string::npos) << CheckRecipe(*read);

    Recipe r;
    r.Resize = 1;
    r.ResizeWidth = 800;
    // A negative size is refused as well, with its value in the message.
    r.ResizeHeight = -2;
    EXPECT_NE(CheckRecipe(r).find("ResizeHeight is -2"), std::string::npos) << CheckRecipe(r);
    r.ResizeHeight = 600;
    EXPECT_EQ(CheckRecipe(r), "");
    // With Resize 0 the sizes are not checked, so zeros pass.
    r.Resize = 0;
    r.ResizeWidth = r.ResizeHeight = 0;
    EXPECT_EQ(CheckRecipe(r), "");
    // CheckRecipe also refuses a prefix ending in a folder separator, for recipes built in code
    // rather than read from a file.
    r.FilePrefix = "sub/";
    EXPECT_NE(CheckRecipe(r).find("FilePrefix"), std::string::npos);
}

// The names carry non-ASCII letters, an apostrophe and a leading blank. The blank one must be
// written quoted, and nIAll 2 is the top of its 0..2 range.
RecipeJob SampleJob() {
    RecipeJob job;
    job.recipe = JpgAnaglyph();
    job.szProcessFolder = "/photos/entrée";
    job.nIAll = 2;
    job.files = {"IMG_0001.JPG", "vue de l'été.mpo", " espace.jpg", "c.jps"};
    return job;
}

TEST(RecipeJobFile, TheInputsAndTheModeReadBack) {
    // A job file is the recipe text, then szProcessFolder, nProcess (the number of names, 4 here),
    // nIAll and one fileN key per name.
    const std::string path = test::TempDir() + "/multi.2nd";
    ASSERT_TRUE(SaveRecipeJob(path, SampleJob()));
    const std::string text = FileText(path);
    EXPECT_EQ(text.substr(0, std::string(kJpgAnaglyphFile).size()), kJpgAnaglyphFile);
    EXPECT_EQ(text.substr(std::string(kJpgAnaglyphFile).size()),
              "szProcessFolder=/photos/entrée\r\nnProcess=4\r\nnIAll=2\r\nfile0=IMG_0001.JPG\r\n"
              "file1=vue de l'été.mpo\r\nfile2=\" espace.jpg\"\r\nfile3=c.jps\r\n");
    std::string error;
    std::vector<std::string> dropped;
    // dropped stays empty because every name is valid.
    const std::optional<RecipeJob> read = LoadRecipeJob(path, Recipe(), &error, &dropped);
    ASSERT_TRUE(read) << error;
    EXPECT_TRUE(*read == SampleJob());
    EXPECT_TRUE(dropped.empty());
    // A setting file is a job without inputs.
    const std::optional<RecipeJob> none = ParseRecipeJob(kTiffFile, Recipe(), &error, &dropped);
    ASSERT_TRUE(none) << error;
    EXPECT_TRUE(none->files.empty());
}

// A damaged or crafted job file cannot make the job read outside its folder or hold more inputs than
// a run takes: the count is held at 5000, the list ends at the first missing name, and names with a
// folder in them, "." and "..", empty ones and ones too long for an input slot are dropped and told.
TEST(RecipeJobFile, InputNamesStayInTheirFolderAndWithinTheirLimits) {
    // This is the default recipe text plus a folder and a mode; each case below appends nProcess
    // and fileN keys.
    const std::string head = RecipeText(Recipe()) + "szProcessFolder=/photos\r\nnIAll=1\r\n";
    const auto files = [](int count) {
        std::string text;
        for (int i = 0; i < count; ++i) text += "file" + std::to_string(i) + "=p" + std::to_string(i) + ".jpg\r\n";
        return text;
    };
    std::string error;
    std::vector<std::string> dropped;

    // 6000 names are announced and given, but only the first 5000 are kept, ending at p4999.jpg.
    std::optional<RecipeJob> job = ParseRecipeJob(head + "nProcess=6000\r\n" + files(6000), Recipe(), &error, &dropped);
    ASSERT_TRUE(job) << error;
    ASSERT_EQ(job->files.size(), 5000u);
    EXPECT_EQ(job->files.back(), "p4999.jpg");

    // file3 is missing, so reading stops at c.jpg although nProcess says 6 and file4 exists.
    job = ParseRecipeJob(head + "nProcess=6\r\nfile0=a.jpg\r\nfile1=b.jpg\r\nfile2=c.jpg\r\nfile4=e.jpg\r\n", Recipe(),
                         &error, &dropped);
    ASSERT_TRUE(job) << error;
    EXPECT_EQ(job->files, (std::vector<std::string>{"a.jpg", "b.jpg", "c.jpg"}));

    // name127 is 127 bytes and name128 is 128; the input-slot limit lies between them.
    const std::string name127 = std::string(123, 'n') + ".jpg", name128 = "n" + name127;
    // A bad name is dropped without ending the list, so ok.jpg and name127 after them are still
    // read. A backslash counts as a folder separator like a slash, an empty value differs from a
    // missing key, and dropped names are reported in file order.
    const std::string names = "nProcess=9\r\nfile0=../x.jpg\r\nfile1=ok.jpg\r\nfile2=sub\\y.jpg\r\nfile3=..\r\n"
                              "file4=.\r\nfile5=\r\nfile6=/abs/z.jpg\r\nfile7=" +
                              name128 + "\r\nfile8=" + name127 + "\r\n";
    job = ParseRecipeJob(head + names, Recipe(), &error, &dropped);
    ASSERT_TRUE(job) << error;
    EXPECT_EQ(job->files, (std::vector<std::string>{"ok.jpg", name127}));
    EXPECT_EQ(dropped, (std::vector<std::string>{"../x.jpg", "sub\\y.jpg", "..", ".", "", "/abs/z.jpg", name128}));

    // A negative count gives no files even though file0 and file1 follow; a null dropped list is
    // accepted.
    job = ParseRecipeJob(head + "nProcess=-3\r\n" + files(2), Recipe(), &error, nullptr);
    ASSERT_TRUE(job) << error;
    EXPECT_TRUE(job->files.empty());

    // An nIAll out of range, a prefix holding a folder, or a count that is not a number refuses
    // the whole job instead of dropping a key.
    EXPECT_FALSE(ParseRecipeJob(Replaced(head, "nIAll=1", "nIAll=3"), Recipe(), &error, nullptr));
    EXPECT_NE(error.find("nIAll: 3 is beyond 0..2"), std::string::npos) << error;
    EXPECT_FALSE(ParseRecipeJob(Replaced(head, "FilePrefix=", "FilePrefix=out/"), Recipe(), &error, nullptr));
    EXPECT_NE(error.find("FilePrefix"), std::string::npos) << error;
    EXPECT_FALSE(ParseRecipeJob(head + "nProcess=many\r\n", Recipe(), &error, nullptr));
    EXPECT_NE(error.find("nProcess"), std::string::npos) << error;
}

// ParseGammaText gives hundredths, cut rather than rounded (1.234 gives 123). It takes a comma or
// a point and a leading blank or plus sign, and holds the result in 1..500. Text it cannot read,
// empty text, zero or a negative value gives 1; 0.009 cuts to 0 and so also gives 1.
TEST(RecipeValues, GammaTextInHundredths) {
    const struct {
        const char* text;
        int hundredths;
    } cases[] = {
        {".5", 50},  {"1.5", 150}, {"1.05", 105}, {"1.234", 123}, {"0", 1},    {"7", 500},
        {"-0.5", 1}, {"2.", 200},  {"1,5", 150},  {" 3.1", 310},  {"", 1},     {"abc", 1},
        {"0.01", 1}, {"0.009", 1}, {"5.01", 500}, {"+2.5", 250},  {"99999999999", 500},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseGammaText(c.text), c.hundredths) << '"' << c.text << '"';
    EXPECT_EQ(GammaText(150), "1.50");
    EXPECT_EQ(GammaText(5), "0.05");
    EXPECT_EQ(GammaText(500), "5.00");
    // GammaText formats any whole number, negatives included, without clamping.
    EXPECT_EQ(GammaText(-105), "-1.05");
    // Every value in 1..500 must come back unchanged through GammaText and ParseGammaText.
    for (int g = 1; g <= 500; ++g) ASSERT_EQ(ParseGammaText(GammaText(g)), g);
    // ParseSharpenText clamps to 0..64: 80 gives 64 and -3 gives 0.
    EXPECT_EQ(ParseSharpenText("80"), 64);
    EXPECT_EQ(ParseSharpenText("-3"), 0);
    EXPECT_EQ(ParseSharpenText("12"), 12);
}

TEST(RecipeValues, AlignmentValuesSwitchOnTheirSteps) {
    // Each lambda changes a default recipe with ValueAlignOn set, and the result lists which of
    // the three steps ValueAlignStepsOf switches on.
    const auto steps = [](void (*set)(Recipe&)) {
        Recipe r;
        r.ValueAlignOn = 1;
        set(r);
        const ValueAlignSteps s = ValueAlignStepsOf(r);
        return std::vector<bool>{s.warp, s.size, s.position};
    };
    using V = std::vector<bool>;
    EXPECT_EQ(steps([](Recipe&) {}), (V{false, false, false}));
    // A single perspective or barrel value on either side switches on the warp step alone.
    EXPECT_EQ(steps([](Recipe& r) { r.PerspectiveH_R = -1; }), (V{true, false, false}));
    EXPECT_EQ(steps([](Recipe& r) { r.Barrel_L = 4; }), (V{true, false, false}));
    // A size above or below the default, even 0, switches on only the size step.
    EXPECT_EQ(steps([](Recipe& r) { r.Size_R = 1001; }), (V{false, true, false}));
    EXPECT_EQ(steps([](Recipe& r) { r.Size_L = 0; }), (V{false, true, false}));
    EXPECT_EQ(steps([](Recipe& r) { r.Position_V = 3; }), (V{false, false, true}));
    // With ValueAlignOn 0, no step runs whatever the values.
    EXPECT_EQ(steps([](Recipe& r) {
                  r.Rotation_L = 5;
                  r.Size_L = 990;
                  r.Position_H = -2;
                  r.ValueAlignOn = 0;
              }),
              (V{false, false, false}));
}

// Each index from the panel's arrangement list gives a stereo mode and a resource text id. Indices
// 0, 1 and 27 share SideBySide and differ only in their names.
TEST(RecipeValues, ArrangementsGiveTheirComposerAndName) {
    const struct {
        int index;
        StereoMode mode;
        const char* name;
    } modes[] = {
        {0, StereoMode::SideBySide, "Côte-à-Côte"},
        {1, StereoMode::SideBySide, "Indépendant (G/D)"},
        {2, StereoMode::SideBySideMirrorLeft, "Miroir à Gauche"},
        {3, StereoMode::SideBySideMirrorRight, "Miroir à Droite"},
        {6, StereoMode::OverUnderMirrorTop, "Miroir en haut"},
        {7, StereoMode::OverUnderMirrorBottom, "Miroir en bas"},
        {21, StereoMode::ColumnInterlace, "Entrelacé (colonnes)"},
        {25, StereoMode::RightOnly, "Image Droite seule"},
        {26, StereoMode::TripleLeftRightLeft, "Vision libre universelle G-D-G"},
        {27, StereoMode::SideBySide, "Image for My3D Viewer"},
        {29, StereoMode::HalfHeightOverUnder, "Half height A/B"},
    };
    for (const auto& m : modes) {
        const std::optional<ArrangementComposer> c = ComposerForArrangement(m.index);
        ASSERT_TRUE(c) << m.index;
        EXPECT_EQ(c->mode, m.mode) << m.index;
        EXPECT_EQ(LoadResString(c->textId), m.name) << m.index;
        // Modes that are not anaglyphs carry neither a grey colour set nor a colour kind.
        EXPECT_FALSE(c->grey || c->colour) << m.index;
    }
    // Indices 9 to 12 are the grey anaglyphs, in this colour order.
    const GreyAnaglyphColours greys[] = {GreyAnaglyphColours::RedCyan, GreyAnaglyphColours::RedGreen,
                                         GreyAnaglyphColours::RedBlue, GreyAnaglyphColours::YellowBlue};
    for (int i = 0; i < 4; ++i) {
        const std::optional<ArrangementComposer> c = ComposerForArrangement(9 + i);
        EXPECT_EQ(c->mode, StereoMode::GreyAnaglyph);
        EXPECT_EQ(c->grey, greys[i]);
        EXPECT_FALSE(c->colour);
    }
    // Indices 13 to 19 are colour anaglyphs whose kinds are out of index order: 13 gives kind 0,
    // 15 kind 6 and 19 kind 4.
    const int kinds[] = {0, 1, 6, 5, 2, 3, 4};
    for (int i = 0; i < 7; ++i) {
        const std::optional<ArrangementComposer> c = ComposerForArrangement(13 + i);
        EXPECT_EQ(c->mode, StereoMode::ColourAnaglyph);
        EXPECT_EQ(c->colour, ColourAnaglyphKind(kinds[i])) << 13 + i;
        EXPECT_FALSE(c->grey);
    }
    EXPECT_EQ(LoadResString(ComposerForArrangement(15)->textId), "Anaglyphe Dubois");
    // Both ends just outside the list, -1 and kArrangementCount, give no composer.
    EXPECT_FALSE(ComposerForArrangement(-1));
    EXPECT_FALSE(ComposerForArrangement(kArrangementCount));
}

}  // namespace
}  // namespace orv
