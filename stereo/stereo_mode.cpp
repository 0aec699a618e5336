/*
 * Maps the numbered stereo arrangements to and from their names through one table, kModeNames,
 * which every lookup scans from the start. Text is read as a whole number first and only then as a
 * name, and the hyphenated form is built from the table's name.
 */
#include "stereo/stereo_mode.h"

#include <array>
#include <charconv>

#include "base/paths.h"

namespace orv {

namespace {

struct ModeName {
    StereoMode mode;
    std::string_view name;
};

// One entry for each StereoMode enumerator, in declaration order; a mode left out here would have
// no name and could not be read from a number or a text.
constexpr std::array<ModeName, 24> kModeNames = {{
    {StereoMode::SideBySide, "SideBySide"},
    {StereoMode::SideBySideMirrorRight, "SideBySideMirrorRight"},
    {StereoMode::SideBySideMirrorLeft, "SideBySideMirrorLeft"},
    {StereoMode::SideBySideMirrorBoth, "SideBySideMirrorBoth"},
    {StereoMode::Iz3d, "Iz3d"},
    {StereoMode::OverUnder, "OverUnder"},
    {StereoMode::OverUnderMirrorBottom, "OverUnderMirrorBottom"},
    {StereoMode::OverUnderMirrorTop, "OverUnderMirrorTop"},
    {StereoMode::OverUnderMirrorBoth, "OverUnderMirrorBoth"},
    {StereoMode::Holoblade, "Holoblade"},
    {StereoMode::AdjustmentView, "AdjustmentView"},
    {StereoMode::HalfWidthSideBySide, "HalfWidthSideBySide"},
    {StereoMode::HalfHeightOverUnder, "HalfHeightOverUnder"},
    {StereoMode::RowInterlace, "RowInterlace"},
    {StereoMode::GreyAnaglyph, "GreyAnaglyph"},
    {StereoMode::ColourAnaglyph, "ColourAnaglyph"},
    {StereoMode::SharpLcd, "SharpLcd"},
    {StereoMode::DlpCheckerboard, "DlpCheckerboard"},
    {StereoMode::SingleImage, "SingleImage"},
    {StereoMode::LeftOnly, "LeftOnly"},
    {StereoMode::RightOnly, "RightOnly"},
    {StereoMode::Alternate, "Alternate"},
    {StereoMode::ColumnInterlace, "ColumnInterlace"},
    {StereoMode::TripleLeftRightLeft, "TripleLeftRightLeft"},
}};

}  // namespace

std::optional<StereoMode> StereoModeFromInt(int value) {
    // Only numbers in the table give a mode, so 11 or 17 give nothing although they lie inside the
    // range.
    for (const auto& m : kModeNames)
        if (int(m.mode) == value) return m.mode;
    return std::nullopt;
}

std::optional<StereoMode> StereoModeFromText(std::string_view text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must fill the whole text: "5" gives OverUnder, while "5x" falls through to the
    // names. A whole number that is not assigned, such as "12", returns nothing without trying the
    // names.
    if (ec == std::errc() && end == text.data() + text.size() && !text.empty()) return StereoModeFromInt(value);
    for (const auto& m : kModeNames)
        if (SameName(m.name, text)) return m.mode;
    return std::nullopt;
}

std::string StereoModeHyphenated(StereoMode mode) {
    std::string name;
    for (const char c : StereoModeName(mode)) {
        // Each capital starts a word, with a hyphen before it unless it comes first, then its
        // lower case: "SideBySideMirrorRight" becomes "side-by-side-mirror-right" and "Iz3d"
        // becomes "iz3d".
        if (c >= 'A' && c <= 'Z') {
            if (!name.empty()) name += '-';
            name += char(c - 'A' + 'a');
        } else {
            name += c;
        }
    }
    return name;
}

std::string_view StereoModeName(StereoMode mode) {
    for (const auto& m : kModeNames)
        if (m.mode == mode) return m.name;
    // A mode missing from the table has an empty name, and so also an empty hyphenated name.
    return {};
}

bool MirroredOverUnder(StereoMode mode) {
    return mode == StereoMode::OverUnderMirrorBottom || mode == StereoMode::OverUnderMirrorTop ||
           mode == StereoMode::OverUnderMirrorBoth;
}

bool MirroredArrangement(StereoMode mode) {
    return MirroredOverUnder(mode) || mode == StereoMode::SideBySideMirrorRight ||
           mode == StereoMode::SideBySideMirrorLeft || mode == StereoMode::SideBySideMirrorBoth;
}

}  // namespace orv
