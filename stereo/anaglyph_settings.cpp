/*
 * Keeps the anaglyph settings within their ranges, and turns integer lists into the store's
 * tab-ended text and back.
 */
#include <algorithm>
#include <cstdint>
#include <string_view>

#include "base/decimal.h"
#include "stereo/anaglyph.h"

namespace orv {

void AnaglyphSettings::Validate() {
    // Out-of-range kinds and ghostBase fall back to their defaults, while the numbers are clamped:
    // gamma 0 becomes 1, contrast 150 becomes 100.
    if (int(greyColours) < 0 || int(greyColours) > 3) greyColours = GreyAnaglyphColours::RedCyan;
    if (int(colourKind) < 0 || int(colourKind) > 6) colourKind = ColourAnaglyphKind::Colour;
    leftGamma = std::clamp(leftGamma, 1, 500);
    rightGamma = std::clamp(rightGamma, 1, 500);
    leftContrast = std::clamp(leftContrast, -100, 100);
    rightContrast = std::clamp(rightContrast, -100, 100);
    for (int& p : ghost) p = std::clamp(p, 0, 255);
    if (ghostBase < 0 || ghostBase > 2) ghostBase = 1;
}

std::string FormatIntList(const int32_t* values, int count) {
    std::string text;
    // Every entry, the last one too, gets a tab: {5, -2} gives "5\t-2\t".
    for (int i = 0; i < count; ++i) {
        text += std::to_string(values[i]);
        text += '\t';
    }
    return text;
}

// Each tab ends one entry; an empty entry reads as 0, and text after the last tab is one more entry.
void ParseIntList(const std::string& text, int32_t* values, int count) {
    size_t pos = 0;
    // With "5\t", values[0] becomes 5 and pos becomes 2, the text's size, so reading stops without
    // an extra empty entry.
    for (int i = 0; i < count && pos < text.size(); ++i) {
        const size_t tab = text.find('\t', pos);
        const size_t end = tab == std::string::npos ? text.size() : tab;
        values[i] = ParseDecimal(std::string_view(text).substr(pos, end - pos));
        pos = end + 1;
    }
}

}  // namespace orv
