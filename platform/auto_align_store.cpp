/*
 * Loads and saves the automatic alignment settings through StoredAutoAlign, a flat form of plain
 * integers. Each key is read with the stored default as its fallback and then converted by
 * AutoAlignSettingsFrom. Saving converts back with StoredAutoAlignFrom and writes each field as a
 * decimal string.
 */
#include "platform/auto_align_store.h"

#include <string>

#include "platform/settings_store.h"

namespace orv {

AutoAlignSettings LoadAutoAlignSettings() {
    StoredAutoAlign stored;
    // The key names do not follow the field names. Load and save must pair the same key with the
    // same field, or a value round-trips into the wrong setting.
    stored.inputType = RegReadInt("nAutopara", stored.inputType);
    stored.shiftOnly = RegReadInt("nNotuserot", stored.shiftOnly);
    stored.precise = RegReadInt("APSpeed", stored.precise);
    stored.noCache = RegReadInt("nReport", stored.noCache);
    stored.barrel = RegReadInt("nBarrel", stored.barrel);
    stored.deviation = RegReadInt("nDeviation", stored.deviation);
    stored.farSpacing = RegReadInt("nInfinity", stored.farSpacing);
    return AutoAlignSettingsFrom(stored);
}

void SaveAutoAlignSettings(const AutoAlignSettings& settings) {
    const StoredAutoAlign stored = StoredAutoAlignFrom(settings);
    RegWriteString("nAutopara", std::to_string(stored.inputType));
    RegWriteString("nNotuserot", std::to_string(stored.shiftOnly));
    RegWriteString("APSpeed", std::to_string(stored.precise));
    RegWriteString("nReport", std::to_string(stored.noCache));
    RegWriteString("nBarrel", std::to_string(stored.barrel));
    RegWriteString("nDeviation", std::to_string(stored.deviation));
    RegWriteString("nInfinity", std::to_string(stored.farSpacing));
}

}  // namespace orv
