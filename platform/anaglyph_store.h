// The anaglyph settings as the settings store keeps them ("nAnatype", "nAnactype", "nGmmar", "nContr",
// "nGmmab", "nContb", "nOptang", "nOptang1", "Analux").
#pragma once

#include "platform/settings_store.h"
#include "stereo/anaglyph.h"

namespace orv {

// The values of a settings snapshot, checked (AnaglyphSettings::Validate).
AnaglyphSettings AnaglyphSettingsFrom(const SettingsSnapshot& settings);
// The same from the store as it is now.
AnaglyphSettings LoadAnaglyphSettings();
// Writes the kinds, gammas, contrasts and the optimized matrix (the values the dialog changes).
void SaveAnaglyphSettings(const AnaglyphSettings& s);

}  // namespace orv
