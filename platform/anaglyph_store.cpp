/*
 * Moves the anaglyph settings between the settings store and AnaglyphSettings. Loading starts from
 * the struct's defaults and passes each one to the store as the fallback for its key. It then
 * checks the result with Validate. Saving writes only the kinds, gammas, contrasts and the
 * "nOptang" matrix, so "nOptang1" and "Analux" keep whatever the store already holds.
 */
#include "platform/anaglyph_store.h"

#include "platform/settings_store.h"

namespace orv {

AnaglyphSettings AnaglyphSettingsFrom(const SettingsSnapshot& settings) {
    AnaglyphSettings s;
    s.greyColours = GreyAnaglyphColours(settings.Int("nAnatype", int(s.greyColours)));
    s.colourKind = ColourAnaglyphKind(settings.Int("nAnactype", int(s.colourKind)));
    s.leftGamma = settings.Int("nGmmar", s.leftGamma);
    s.leftContrast = settings.Int("nContr", s.leftContrast);
    s.rightGamma = settings.Int("nGmmab", s.rightGamma);
    s.rightContrast = settings.Int("nContb", s.rightContrast);
    ParseIntList(settings.String("nOptang"), s.matrix.data(), int(s.matrix.size()));
    ParseIntList(settings.String("nOptang1"), s.savedMatrix.data(), int(s.savedMatrix.size()));
    // "Analux": p0..p3 and the base kind.
    int32_t ghost[5] = {s.ghost[0], s.ghost[1], s.ghost[2], s.ghost[3], s.ghostBase};
    // "Analux" keeps the four ghost values and ghostBase as one list of five. The array is seeded
    // from the current fields and copied back into them field by field.
    ParseIntList(settings.String("Analux"), ghost, 5);
    for (size_t i = 0; i < 4; ++i) s.ghost[i] = ghost[i];
    s.ghostBase = ghost[4];
    // Runs after every key is read, so the checks see the final combination of values.
    s.Validate();
    return s;
}

AnaglyphSettings LoadAnaglyphSettings() { return AnaglyphSettingsFrom(LoadAppSettings()); }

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
