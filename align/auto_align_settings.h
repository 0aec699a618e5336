// The settings of automatic alignment as the preferences store them, read into the estimator's form.
#pragma once

#include "align/estimate_alignment.h"

namespace orv {

// The stored numbers: "nAutopara" (0 parallel, 1 crossed, 2 decided from the points), "nNotuserot",
// "APSpeed", "nReport", "nBarrel" (on/off x 10000 + 5000 + amount), "nDeviation" (window mode + 10 x
// deviation) and "nInfinity" (far points spacing). Values out of their ranges are brought into them.
// The defaults are the program's: no barrel correction (10.0 kept for when it is turned on), the
// nearest details at the window unless the depth exceeds 1/25 of the width, 3.0 %, 100 pixels.
struct StoredAutoAlign {
    int inputType = 0, shiftOnly = 0, precise = 0, noCache = 0, barrel = 5100, deviation = 301, farSpacing = 100;
};
AutoAlignSettings AutoAlignSettingsFrom(const StoredAutoAlign& stored);
// The numbers that store `settings`, its values brought into their ranges.
StoredAutoAlign StoredAutoAlignFrom(const AutoAlignSettings& settings);

}  // namespace orv
