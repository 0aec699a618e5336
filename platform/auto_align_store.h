// The settings of automatic alignment as the settings store keeps them ("nAutopara", "nNotuserot",
// "APSpeed", "nReport", "nBarrel", "nDeviation", "nInfinity").
#pragma once

#include "align/auto_align_settings.h"

namespace orv {

// The store's values, with the program's defaults for those it lacks.
AutoAlignSettings LoadAutoAlignSettings();
void SaveAutoAlignSettings(const AutoAlignSettings& settings);

}  // namespace orv
