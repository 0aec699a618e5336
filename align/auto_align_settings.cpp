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
    s.barrelAmount = std::clamp(stored.barrel - 5000 - (s.barrelBefore ? 10000 : 0), -900, 900);
    const int deviation = std::max(stored.deviation, 0);
    s.windowMode = std::min(deviation % 10, 4);
    s.deviation = std::min(deviation / 10, 500);
    s.farSpacing = stored.farSpacing;
    return s;
}

}  // namespace orv
