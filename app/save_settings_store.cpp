/*
 * Loads and saves the save dialogs' settings in the settings store, one named value per kept
 * field. Loading starts from the SaveSettings defaults and brings each value read into its range.
 * Storing writes every kept field as text; the last type, the sampling, the anti-ghost choice and
 * the 3DS date are never written, so they reset each run.
 */
#include "app/save_settings_store.h"

#include <algorithm>
#include <string>

#include "base/decimal.h"
#include "platform/settings_store.h"

namespace orv {
namespace {

std::string Suffix(const std::string& name, const char* fallback) {
    // At most 19 characters are kept, and an empty stored value gives the default suffix.
    std::string text = RegReadString(name).substr(0, 19);
    return text.empty() ? fallback : text;
}

}  // namespace

SaveSettings LoadSaveSettings() {
    SaveSettings s;
    const int quality = RegReadInt("nQuality", 70);
    // Out-of-range quality falls back to 70 rather than being clamped, so 0 and 150 both read as
    // 70.
    s.quality = quality >= 1 && quality <= 99 ? quality : 70;
    s.alwaysSideBySide = RegReadInt("nSavesbs", 0) == 1;
    // "flag,bytes"
    const std::string target = RegReadString("nTgtSize");
    // "1,50000" turns the target on at 50000 bytes. A negative count reads as 0, and a value
    // without a comma leaves the target off at 0.
    if (const size_t comma = target.find(','); comma != std::string::npos) {
        s.targetOn = ParseDecimal(target.substr(0, comma)) == 1;
        s.targetBytes = uint64_t(std::max<int64_t>(0, ParseDecimal(target.substr(comma + 1))));
    }
    s.leftSuffix = Suffix("Leftname", "_l");
    s.rightSuffix = Suffix("Rightname", "_r");
    s.keepExif = RegReadInt("nSamnail", 1) != 0;
    const int tiff = RegReadInt("TiffComp", 0);
    s.tiffCompression = tiff >= 0 && tiff <= 3 ? tiff : 0;
    s.colours = std::clamp(RegReadInt("nGensyoku", 0), 0, 8);
    s.mpoKind = RegReadInt("nMpotype", 0) == 1 ? 1 : 0;
    s.resize3ds = RegReadInt("n3dsresize", 0) == 1;
    s.border3ds = std::clamp(RegReadInt("n3dswaku", 0), 0, 200);
    s.exifTime = RegReadInt("n3Dtime", 0) == 1;
    s.folder = RegReadString("SaveFolder");
    s.browserFlags = std::max(0, RegReadInt("nJhtm", 11));
    return s;
}

void StoreSaveSettings(const SaveSettings& s) {
    RegWriteString("nQuality", std::to_string(s.quality));
    RegWriteString("nSavesbs", s.alwaysSideBySide ? "1" : "0");
    RegWriteString("nTgtSize", std::to_string(int(s.targetOn)) + "," + std::to_string(s.targetBytes));
    RegWriteString("Leftname", s.leftSuffix.substr(0, 19));
    RegWriteString("Rightname", s.rightSuffix.substr(0, 19));
    RegWriteString("nSamnail", s.keepExif ? "1" : "0");
    RegWriteString("TiffComp", std::to_string(s.tiffCompression));
    RegWriteString("nGensyoku", std::to_string(s.colours));
    RegWriteString("nMpotype", std::to_string(s.mpoKind));
    RegWriteString("n3dsresize", s.resize3ds ? "1" : "0");
    RegWriteString("n3dswaku", std::to_string(s.border3ds));
    RegWriteString("n3Dtime", s.exifTime ? "1" : "0");
    RegWriteString("SaveFolder", s.folder);
    RegWriteString("nJhtm", std::to_string(s.browserFlags));
}

}  // namespace orv
