// The multi-conversion recipe: what a batch run does to every input (how an input holds the pair,
// which corrections, which arrangement and format, where the results go). Its fields carry the names
// of the keys the setting files (.mcv) store them under, so that a reader finds each value by its key.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "stereo/stereo_mode.h"

namespace orv {

// InputFileType: how each input holds the pair.
inline constexpr int kInputSideBySide = 0;
inline constexpr int kInputOverUnder = 1;
inline constexpr int kInputInterlaced = 2;
inline constexpr int kInputAnaglyph = 3;
inline constexpr int kInputSeparateFiles = 4;  // the left and the right image in files of their own
inline constexpr int kInputLeftRightLeft = 5;

// OutputFileExt: the format written.
inline constexpr int kOutputBmp = 0;
inline constexpr int kOutputJpg = 1;
inline constexpr int kOutputJps = 2;
inline constexpr int kOutputPng = 3;
inline constexpr int kOutputTiff = 4;
inline constexpr int kOutputGif = 5;
inline constexpr int kOutputMpo = 6;
inline constexpr int kOutputDas = 7;

// OutputFileType, the arrangement index: most indexes name a composer (ComposerForArrangement); these
// two are finished by the engine.
inline constexpr int kArrangementCount = 30;
inline constexpr int kArrangementSeparateFiles = 1;  // side by side, written as its two halves
inline constexpr int kArrangementMy3d = 27;          // side by side, then made the My3D viewer's image

// The frame the recipe puts around every output, a copy of the border settings when it was made.
// Colours are 0x00BBGGRR in decimal; widths in pixels.
struct RecipeBorder {
    int ShowBorder = 0;
    int BorderOuterDisplay = 0;  // band widths on screen and for saving
    int BorderOuterSave = 0;
    int BorderOuterColor = 0;
    int BorderMiddleRoundCorners = 0;
    int BorderMiddleDisplay = 0;
    int BorderMiddleSave = 0;
    int BorderMiddleColor = 0;
    int BorderInnerDisplay = 0;
    int BorderInnerSave = 0;
    int BorderInnerColor = 0;
    int BorderBackground = 0;
    int BorderLRSpace = 0;  // the gap between the left and the right image
    int BorderLRSpaceColor = 0;

    bool operator==(const RecipeBorder&) const = default;
};

// The logo stamped on every output, a copy of the logo settings. Positions 0..5 (corners, then the
// top and bottom centre); offsets and depth in pixels.
struct RecipeLogo {
    int LogoPosition = 0;
    int LogoPositionXoffset = 0;
    int LogoPositionYoffset = 0;
    int LogoPositionDepth = 0;
    int UseLogoZone = 0;
    int LogoZoneHeight = 0;
    int LogoZoneColor = 0;
    int UseLogoTransparencyColor = 0;
    int LogoTransparencyColor = 0;
    std::string LogoFile;  // empty: the built-in logo

    bool operator==(const RecipeLogo&) const = default;
};

// The font of the text overlay: the fields of a logical-font record.
struct RecipeFont {
    int FontHeight = 0;
    int FontWidth = 0;
    int FontEscapement = 0;
    int FontOrientation = 0;
    int FontWeight = 0;
    int FontItalic = 0;
    int FontUnderline = 0;
    int FontStrikeOut = 0;
    int FontCharSet = 0;
    int FontOutPrecision = 0;
    int FontClipPrecision = 0;
    int FontQuality = 0;
    int FontPitchAndFamily = 0;
    std::string FontFaceName;

    bool operator==(const RecipeFont&) const = default;
};

// The line of text put on every output, a copy of the text settings.
struct RecipeTextOverlay {
    int TextPosition = 0;
    int TextPositionXoffset = 0;
    int TextPositionYoffset = 0;  // stored under "TextPositionY-offset"
    int TextPositionDepth = 0;
    int UseTextZone = 0;
    int ZoneHeight = 0;
    int ZoneColor = 0;
    int UseShadow = 0;
    int UseShadowX = 0;
    int UseShadowY = 0;
    int ShadowColor = 0;
    int TextColor = 0;
    int FontAntialiase = 0;
    std::string InputText;
    RecipeFont font;

    bool operator==(const RecipeTextOverlay&) const = default;
};

// Switches are 0 or 1.
struct Recipe {
    int InputFileType = kInputSideBySide;  // kInput...
    int InputOrientation_L = 0;  // 0 normal, 1..3 turned by 90, 180, 270 degrees, 4 mirrored, 5 upside down
    int InputOrientation_R = 0;
    int RightImageFolderOn = 0;  // separate files only: the right images come from RightImageFolder
    std::string RightImageFolder;
    int OutputFileType = 0;  // arrangement index 0..29
    int OutputFileExt = kOutputJpg;  // kOutput...

    int AutoAlignment = 0;  // align every pair automatically, with these settings
    int AutoAlignArrange = 0;
    int AutoAlignBarrel = 0;
    int AutoAlignReport = 0;
    int AutoAlignDeviation = 0;

    // Fixed alignment values for every pair: rotation and perspective in tenths of a degree, sizes per
    // mille (1000 unchanged), positions in pixels.
    int ValueAlignOn = 0;
    int Rotation_L = 0, Rotation_R = 0;
    int Barrel_L = 0, Barrel_R = 0;
    int PerspectiveV_L = 0, PerspectiveV_R = 0;
    int PerspectiveH_L = 0, PerspectiveH_R = 0;
    int Size_L = 1000, Size_R = 1000;
    int Position_H = 0, Position_V = 0;

    int AutoCrop = 0;  // cut the blank margins the adjustment leaves
    int SharpenOn = 0;
    int Sharpen = 0;               // 0..64
    int AutoColorAdjustment = 0;   // 0 off, 1 the left image is the reference, 2 the right one
    int GammaOn = 0;
    int Gamma_L = 100, Gamma_R = 100;  // hundredths, 1..500
    int Crop = 0;
    int CropLeft = 0, CropTop = 0, CropRight = 0, CropBottom = 0;  // pixels
    int Resize = 0;
    int ResizeWidth = 0, ResizeHeight = 0;  // pixels
    int Absolute = 0;   // keep exactly the size given...
    int Absolute1 = 0;  // ...0 by cropping, 1 by adding borders, 2 by stretching
    int Swap = 0;       // exchange left and right after loading
    std::string OutputFolder;
    std::string FilePrefix;  // put in front of every output name

    // JPEG and JPS output.
    int TargetSizeOn = 0;
    int TargetSize = 0;  // bytes
    int JpegQuality = 70;
    int AddThumbnail = 0;
    int RemadeThumbnail = 0;
    int NoCompressionGhosting = 0;  // anaglyphs only
    // BMP, PNG, GIF and TIFF output.
    int ColorDepth = 0;  // colour reduction 0..8 (0 full colour)
    int TiffComp = 0;    // 0 none, 1 PackBits, 2 Deflate, 3 LZW

    int SaveBorders = 0;
    RecipeBorder border;
    int AddLogo = 0;
    RecipeLogo logo;
    int AddText = 0;
    RecipeTextOverlay text;

    bool operator==(const Recipe&) const = default;
};

// A gamma typed as a decimal number: the whole part, a point (or a comma) and up to two decimals
// (further ones are dropped), in hundredths and brought into 1..500: ".5" is 50, "1.05" 105, "2." 200,
// "-0.5" and "0" are 1, "7" is 500.
int ParseGammaText(std::string_view text);
// Hundredths as shown: "1.50", "-0.05".
std::string GammaText(int hundredths);
// A sharpening strength typed as a whole number, brought into 0..64.
int ParseSharpenText(std::string_view text);

// Which steps the fixed alignment values switch on (all off without ValueAlignOn): the warp when a
// rotation, barrel or perspective value is not 0, the size step when a size is not 1000, and the
// position step when a position is not 0.
struct ValueAlignSteps {
    bool warp = false;
    bool size = false;
    bool position = false;
};
ValueAlignSteps ValueAlignStepsOf(const Recipe& recipe);

// What the composer is asked for by an arrangement index: the mode and, for the anaglyph indexes,
// the colours (9..12: grey red/cyan, red/green, red/blue, yellow/blue) or the kind (13..19: colour,
// half colour, Dubois, ghost-reduced, colour yellow/blue, half colour yellow/blue, optimized).
// Arrangements 1 and 27 compose side by side. textId is the string-table number of its name.
// Nothing for an index outside 0..29.
struct ArrangementComposer {
    int textId = 0;
    StereoMode mode = StereoMode::SideBySide;
    std::optional<GreyAnaglyphColours> grey;
    std::optional<ColourAnaglyphKind> colour;
};
std::optional<ArrangementComposer> ComposerForArrangement(int index);

// Why the recipe cannot run, naming the field (an empty text when it can): a resize on with a width
// or height not above 0, or a prefix that would put the outputs in another folder.
std::string CheckRecipe(const Recipe& recipe);

}  // namespace orv
