/*
 * Translates between the stored preference numbers and AutoAlignSettings, clamping in each
 * direction so that values come back within their ranges.
 */
#include "align/auto_align_settings.h"

#include <algorithm>

namespace orv {

AutoAlignSettings AutoAlignSettingsFrom(const StoredAutoAlign& stored) {
    AutoAlignSettings s;
    s.inputType = std::clamp(stored.inputType, 0, 2);
    s.shiftOnly = stored.shiftOnly == 1;
    s.precise = stored.precise == 1;
    s.noCache = stored.noCache == 1;
    // 5000 + amount when off, 15000 + amount when on, the amount within -900..900.
    s.barrelBefore = stored.barrel >= 10000;
    // For example, 15100 gives barrel-before on with amount 15100 - 5000 - 10000 = 100, and 5100
    // gives off with the same amount.
    s.barrelAmount = std::clamp(stored.barrel - 5000 - (s.barrelBefore ? 10000 : 0), -900, 900);
    const int deviation = std::max(stored.deviation, 0);
    // 301 gives window mode 1 and deviation 30. A last digit above 4 becomes 4, and a negative
    // stored value reads as 0.
    s.windowMode = std::min(deviation % 10, 4);
    s.deviation = std::min(deviation / 10, 500);
    s.farSpacing = stored.farSpacing;
    return s;
}

StoredAutoAlign StoredAutoAlignFrom(const AutoAlignSettings& s) {
    StoredAutoAlign stored;
    stored.inputType = std::clamp(s.inputType, 0, 2);
    stored.shiftOnly = s.shiftOnly ? 1 : 0;
    stored.precise = s.precise ? 1 : 0;
    stored.noCache = s.noCache ? 1 : 0;
    stored.barrel = (s.barrelBefore ? 15000 : 5000) + std::clamp(s.barrelAmount, -900, 900);
    stored.deviation = std::clamp(s.windowMode, 0, 4) + 10 * std::clamp(s.deviation, 0, 500);
    stored.farSpacing = s.farSpacing;
    return stored;
}

}  // namespace orv
