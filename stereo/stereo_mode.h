// The numbered stereo arrangements. The numbers are exchanged with settings, recipes and dialogs, so
// they are fixed; 11-14 and 17-19 are not assigned.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace orv {

enum class StereoMode : int32_t {
    SideBySide = 0,
    SideBySideMirrorRight = 1,
    SideBySideMirrorLeft = 2,
    SideBySideMirrorBoth = 3,
    Iz3d = 4,
    OverUnder = 5,
    OverUnderMirrorBottom = 6,
    OverUnderMirrorTop = 7,
    OverUnderMirrorBoth = 8,
    Holoblade = 9,
    AdjustmentView = 10,
    HalfWidthSideBySide = 15,
    HalfHeightOverUnder = 16,
    RowInterlace = 20,
    GreyAnaglyph = 21,
    ColourAnaglyph = 22,
    SharpLcd = 23,
    DlpCheckerboard = 24,
    SingleImage = 25,
    LeftOnly = 26,
    RightOnly = 27,
    Alternate = 28,
    ColumnInterlace = 29,
    TripleLeftRightLeft = 99,
};

enum class GreyAnaglyphColours : int32_t { RedCyan = 0, RedGreen = 1, RedBlue = 2, YellowBlue = 3 };

enum class ColourAnaglyphKind : int32_t {
    Colour = 0,
    HalfColour = 1,
    ColourYellowBlue = 2,
    HalfColourYellowBlue = 3,
    Optimized = 4,
    GhostReduced = 5,
    Dubois = 6,
};

// Only assigned numbers give a mode; files and settings go through these.
std::optional<StereoMode> StereoModeFromInt(int value);
// By name as written above, in any case and with or without hyphens ("OverUnder", "over-under"), or
// by number ("5").
std::optional<StereoMode> StereoModeFromText(std::string_view text);
std::string_view StereoModeName(StereoMode mode);
// The name as messages and the command line's help write it: "side-by-side-mirror-right".
std::string StereoModeHyphenated(StereoMode mode);

// The side-by-side and over/under arrangements with a mirrored half (1, 2, 3, 6, 7, 8): their pictures
// are what a two-file save cuts in halves; the over/under ones (6, 7, 8) in a top and a bottom half.
bool MirroredArrangement(StereoMode mode);
bool MirroredOverUnder(StereoMode mode);

}  // namespace orv
