/*
 * Turns typed gamma and sharpening texts into the recipe's units, formats gammas back for display,
 * derives which fixed-alignment steps a recipe switches on, maps an arrangement index to its
 * composer settings, and checks a recipe before a run. The arrangement table is indexed directly
 * by OutputFileType, so its row order is the order of those values. The functions share no state.
 */
#include "batch/recipe.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "base/decimal.h"
#include "base/strings.h"

namespace orv {

namespace {

bool Digit(char c) { return c >= '0' && c <= '9'; }

using Grey = GreyAnaglyphColours;
using Kind = ColourAnaglyphKind;

// The arrangement list in its order; the names are string-table texts 2470-2496, then 2880-2882.
constexpr ArrangementComposer kArrangements[kArrangementCount] = {
    {2470, StereoMode::SideBySide, {}, {}},
    {2471, StereoMode::SideBySide, {}, {}},  // written as two files
    {2472, StereoMode::SideBySideMirrorLeft, {}, {}},
    {2473, StereoMode::SideBySideMirrorRight, {}, {}},
    {2474, StereoMode::SideBySideMirrorBoth, {}, {}},
    {2475, StereoMode::OverUnder, {}, {}},
    {2476, StereoMode::OverUnderMirrorTop, {}, {}},
    {2477, StereoMode::OverUnderMirrorBottom, {}, {}},
    {2478, StereoMode::OverUnderMirrorBoth, {}, {}},
    {2479, StereoMode::GreyAnaglyph, Grey::RedCyan, {}},
    {2480, StereoMode::GreyAnaglyph, Grey::RedGreen, {}},
    {2481, StereoMode::GreyAnaglyph, Grey::RedBlue, {}},
    {2482, StereoMode::GreyAnaglyph, Grey::YellowBlue, {}},
    {2483, StereoMode::ColourAnaglyph, {}, Kind::Colour},
    {2484, StereoMode::ColourAnaglyph, {}, Kind::HalfColour},
    {2485, StereoMode::ColourAnaglyph, {}, Kind::Dubois},
    {2486, StereoMode::ColourAnaglyph, {}, Kind::GhostReduced},
    {2487, StereoMode::ColourAnaglyph, {}, Kind::ColourYellowBlue},
    {2488, StereoMode::ColourAnaglyph, {}, Kind::HalfColourYellowBlue},
    {2489, StereoMode::ColourAnaglyph, {}, Kind::Optimized},
    {2490, StereoMode::RowInterlace, {}, {}},
    {2491, StereoMode::ColumnInterlace, {}, {}},
    {2492, StereoMode::SharpLcd, {}, {}},
    {2493, StereoMode::DlpCheckerboard, {}, {}},
    {2494, StereoMode::LeftOnly, {}, {}},
    {2495, StereoMode::RightOnly, {}, {}},
    {2496, StereoMode::TripleLeftRightLeft, {}, {}},
    {2880, StereoMode::SideBySide, {}, {}},  // then made the My3D viewer's image
    {2881, StereoMode::HalfWidthSideBySide, {}, {}},
    {2882, StereoMode::HalfHeightOverUnder, {}, {}},
};

}  // namespace

// Skips leading blanks, takes one sign, then digits. The whole part is capped at 1000 while it
// accumulates, so a long run of digits cannot overflow, and the clamp below lowers it to 500
// anyway. Example: " 1,05" gives whole 1, then hundredths 100, plus 0 tens and 5 units, which is
// 105.
int ParseGammaText(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    bool negative = false;
    // A sign is consumed either way, but only '-' sets negative. After the clamp, any negative
    // result ends at the lower bound 1.
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t whole = 0;
    for (; i < text.size() && Digit(text[i]); ++i) whole = std::min<int64_t>(whole * 10 + (text[i] - '0'), 1000);
    int64_t hundredths = whole * 100;
    // A comma too: a French user types "1,5".
    if (i < text.size() && (text[i] == '.' || text[i] == ',')) {
        ++i;
        if (i < text.size() && Digit(text[i])) hundredths += 10 * (text[i++] - '0');
        // Only two decimals are read, and a third digit and anything after it are ignored, so
        // "1.059" gives 105.
        if (i < text.size() && Digit(text[i])) hundredths += text[i] - '0';
    }
    return int(std::clamp<int64_t>(negative ? -hundredths : hundredths, 1, 500));
}

// Splits the absolute value, so the sign is written even when the whole part is 0: -5 gives
// "-0.05" and 150 gives "1.50". The 64-bit copy keeps abs defined for the most negative int.
std::string GammaText(int hundredths) {
    const int64_t v = hundredths;
    const int64_t a = std::abs(v);
    return FormatText(v < 0 ? "-%d.%02d" : "%d.%02d", int(a / 100), int(a % 100));
}

int ParseSharpenText(std::string_view text) { return std::clamp(ParseDecimal(text), 0, 64); }

ValueAlignSteps ValueAlignStepsOf(const Recipe& r) {
    ValueAlignSteps steps;
    // Without the switch every step stays false, whatever values the fields hold.
    if (r.ValueAlignOn != 1) return steps;
    steps.warp = r.Rotation_L != 0 || r.Rotation_R != 0 || r.Barrel_L != 0 || r.Barrel_R != 0 ||
                 r.PerspectiveV_L != 0 || r.PerspectiveV_R != 0 || r.PerspectiveH_L != 0 || r.PerspectiveH_R != 0;
    steps.size = r.Size_L != 1000 || r.Size_R != 1000;
    steps.position = r.Position_H != 0 || r.Position_V != 0;
    return steps;
}

std::optional<ArrangementComposer> ComposerForArrangement(int index) {
    // The table has kArrangementCount rows, so this check keeps the index inside it.
    if (index < 0 || index >= kArrangementCount) return std::nullopt;
    return kArrangements[index];
}

std::string CheckRecipe(const Recipe& r) {
    // The checks run in this order, and only the first failing one is reported.
    if (r.Resize == 1 && r.ResizeWidth <= 0)
        return "ResizeWidth is " + std::to_string(r.ResizeWidth) + ": a resize needs a width above 0";
    if (r.Resize == 1 && r.ResizeHeight <= 0)
        return "ResizeHeight is " + std::to_string(r.ResizeHeight) + ": a resize needs a height above 0";
    if (r.FilePrefix.find('/') != std::string::npos)
        return "FilePrefix '" + r.FilePrefix + "' holds a '/': a prefix cannot name another folder";
    return {};
}

}  // namespace orv
