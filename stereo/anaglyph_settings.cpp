#include <algorithm>
#include <cstdint>
#include <string_view>

#include "platform/settings_store.h"
#include "stereo/anaglyph.h"

namespace orv {

namespace {

// A decimal integer as the store's readers take one: leading spaces, an optional sign, the digits up
// to the first other character; no digits read as 0, values beyond 32 bits are held at the limit.
int32_t ParseDecimal(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && std::string_view(" \n\r\v\f").find(text[i]) != std::string_view::npos) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        v = std::min<int64_t>(v * 10 + (text[i] - '0'), int64_t(1) << 32);
    if (negative) v = -v;
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace

void AnaglyphSettings::Validate() {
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
    for (int i = 0; i < count; ++i) {
        text += std::to_string(values[i]);
        text += '\t';
    }
    return text;
}

// Each tab ends one entry; an empty entry reads as 0, and text after the last tab is one more entry.
void ParseIntList(const std::string& text, int32_t* values, int count) {
    size_t pos = 0;
    for (int i = 0; i < count && pos < text.size(); ++i) {
        const size_t tab = text.find('\t', pos);
        const size_t end = tab == std::string::npos ? text.size() : tab;
        values[i] = ParseDecimal(std::string_view(text).substr(pos, end - pos));
        pos = end + 1;
    }
}

AnaglyphSettings LoadAnaglyphSettings() {
    AnaglyphSettings s;
    s.greyColours = GreyAnaglyphColours(RegReadInt("nAnatype", int(s.greyColours)));
    s.colourKind = ColourAnaglyphKind(RegReadInt("nAnactype", int(s.colourKind)));
    s.leftGamma = RegReadInt("nGmmar", s.leftGamma);
    s.leftContrast = RegReadInt("nContr", s.leftContrast);
    s.rightGamma = RegReadInt("nGmmab", s.rightGamma);
    s.rightContrast = RegReadInt("nContb", s.rightContrast);
    ParseIntList(RegReadString("nOptang"), s.matrix.data(), int(s.matrix.size()));
    ParseIntList(RegReadString("nOptang1"), s.savedMatrix.data(), int(s.savedMatrix.size()));
    // "Analux": p0..p3 and the base kind.
    int32_t ghost[5] = {s.ghost[0], s.ghost[1], s.ghost[2], s.ghost[3], s.ghostBase};
    ParseIntList(RegReadString("Analux"), ghost, 5);
    for (size_t i = 0; i < 4; ++i) s.ghost[i] = ghost[i];
    s.ghostBase = ghost[4];
    s.Validate();
    return s;
}

void SaveAnaglyphSettings(const AnaglyphSettings& s) {
    RegWriteString("nAnatype", std::to_string(int(s.greyColours)));
    RegWriteString("nAnactype", std::to_string(int(s.colourKind)));
    RegWriteString("nGmmar", std::to_string(s.leftGamma));
    RegWriteString("nContr", std::to_string(s.leftContrast));
    RegWriteString("nGmmab", std::to_string(s.rightGamma));
    RegWriteString("nContb", std::to_string(s.rightContrast));
    RegWriteString("nOptang", FormatIntList(s.matrix.data(), int(s.matrix.size())));
}

}  // namespace orv
