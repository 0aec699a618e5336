/*
 * Reads the preference values from a settings snapshot, bringing each into its range or to its
 * default, and writes them back with RegWriteString in the stored encodings. The command-line open
 * settings are packed into three numbers by EncodeCommandLineOpen and unpacked by
 * DecodeCommandLineOpen. StorePreferences also rewrites one field of the nine-number "Listview"
 * value and keeps its other fields.
 */
#include "app/preferences.h"

#include <algorithm>
#include <vector>

#include "base/decimal.h"

namespace orv {
namespace {

// 1 reads as on; anything else as off.
bool Flag(const SettingsSnapshot& s, const char* name, bool fallback) {
    const std::string text = s.String(name);
    // An empty value takes the fallback, and any stored text other than "1" reads as off.
    return text.empty() ? fallback : text == "1";
}

std::string Bit(bool on) { return on ? "1" : "0"; }

}  // namespace

CommandLineOpen DecodeCommandLineOpen(int comset, int comsetful, bool swap) {
    CommandLineOpen open;
    // The units digit of comset is the view and the next two digits are the input format; e.g. 73
    // gives view 3 and format 7.
    open.view = comset % 10;
    open.inputFormat = std::clamp(comset / 10 % 100, 0, 10);
    // The units digit of comsetful is the full-screen kind, and a tens digit of 1 means Escape
    // quits; e.g. 12 gives kind 2 with Escape quitting.
    open.fullScreenKind = std::clamp(comsetful % 10, 0, 3);
    open.escapeQuits = open.fullScreenKind != 0 && comsetful / 10 % 10 == 1;
    // A stored view 6 was page flip in full screen, closed by Escape.
    if (open.view == 6) {
        open.view = 5;
        open.fullScreenKind = 1;
        open.escapeQuits = true;
    }
    // Views 7 to 9 become 5, and negative ones become 0.
    open.view = std::clamp(open.view, 0, 5);
    open.swap = swap;
    return open;
}

std::array<int, 3> EncodeCommandLineOpen(const CommandLineOpen& open) {
    const int kind = std::clamp(open.fullScreenKind, 0, 3);
    // Escape quitting is stored only when full screen is on, matching the decoding, which ignores
    // it for kind 0.
    return {std::clamp(open.view, 0, 5) + 10 * std::clamp(open.inputFormat, 0, 10),
            kind + (kind != 0 && open.escapeQuits ? 10 : 0), open.swap ? 1 : 0};
}

Preferences LoadPreferences(const SettingsSnapshot& s) {
    Preferences p;
    p.pluginFolder = s.String("Susie32Plugin");
    p.externalProgram = s.String("GaibuFile");
    p.handDisplayed = s.String("GaibuHiki") == "1";
    p.exiftool = s.String("Exiftool");
    p.exiftoolBackup = s.String("nExifToolBackup") == "1";
    const int slide = s.Int("SlideTime", 30);
    // A slide time out of range falls back to 30, not to the nearest bound.
    p.slideTenths = slide >= 1 && slide <= 3600 ? slide : 30;
    p.phoneModel = s.String("Docomo") == "1" ? 1 : 0;
    p.noPageClicks = s.String("nNopage") == "1";
    p.startMaximized = s.String("nWinMax") == "1";
    p.copyExifWithThumbnail = s.String("nRethum") == "1";
    const std::string undo = s.String("nUndoBC");
    // The setting is stored as levels minus one: an absent value gives 99, and e.g. "4" gives 5
    // levels.
    p.undoLevels = undo.empty() ? 99 : std::clamp(ParseDecimal(undo), 0, 98) + 1;
    const int spacing = s.Int("nWcent", 0);
    p.spacing = spacing >= 0 && spacing <= 2 ? spacing : 0;
    const int margin = s.Int("nWaku", 5);
    p.margin = margin >= 0 && margin <= 99 ? margin : 5;
    // The large thumbnail size is at least 1.
    p.extraSize = std::max(1, s.Int("ExtraSize", 420));
    p.moveCrop = Flag(s, "n2action", true);
    p.resizeFreeCrop = s.String("nTrimress") == "1";
    p.presets = CropPresets(s.String("TrimingSize"));
    p.open = DecodeCommandLineOpen(s.Int("comset", 0), s.Int("comsetful", 0), s.String("comsetswap") == "1");
    p.downloadMode = std::clamp(s.Int("nMenuext", 0), 0, 2);
    p.downloadFolder = s.String("Menuextdir");
    // The name is cut to 49 characters here and again when stored.
    p.userName = s.String("UserName").substr(0, 49);
    p.autoCrop = Flag(s, "nAutoCrop", true);
    const int sharpness = s.Int("nSharpness", 30);
    // nSharpness holds 100 when sharpening is on, plus the strength; e.g. 130 is on with strength
    // 30, and 30 is off with strength 30.
    p.sharpen = sharpness >= 100;
    p.sharpness = std::clamp(sharpness % 100, 0, 64);
    const int step = s.Int("nAdjustv", 4);
    // Zero or negative steps reset to 4, and large ones are capped at 100.
    p.adjustStep = step >= 1 ? std::min(step, 100) : 4;
    p.easyEnlarged = s.String("nKantyo") == "1";
    p.keypointFolder = s.String("Autopano");
    // An empty folder means the program's own matcher.
    if (p.keypointFolder.empty()) p.keypointFolder = "Code Interne";
    p.hideKeypointWindow = s.String("APWindow") == "1";
    return p;
}

void StorePreferences(const Preferences& p) {
    RegWriteString("Susie32Plugin", p.pluginFolder);
    RegWriteString("GaibuFile", p.externalProgram);
    RegWriteString("GaibuHiki", Bit(p.handDisplayed));
    RegWriteString("Exiftool", p.exiftool);
    RegWriteString("nExifToolBackup", Bit(p.exiftoolBackup));
    RegWriteString("SlideTime", std::to_string(std::clamp(p.slideTenths, 1, 3600)));
    RegWriteString("Docomo", std::to_string(p.phoneModel == 1 ? 1 : 0));
    RegWriteString("nNopage", Bit(p.noPageClicks));
    RegWriteString("nWinMax", Bit(p.startMaximized));
    RegWriteString("nRethum", Bit(p.copyExifWithThumbnail));
    RegWriteString("nUndoBC", std::to_string(std::clamp(p.undoLevels, 1, 99) - 1));
    RegWriteString("nWcent", std::to_string(std::clamp(p.spacing, 0, 2)));
    RegWriteString("nWaku", std::to_string(std::clamp(p.margin, 0, 99)));
    RegWriteString("ExtraSize", std::to_string(p.extraSize));
    // "Listview": nine numbers of the file list window, the third being the large thumbnails' size.
    std::vector<std::string> list;
    const std::string stored = RegReadString("Listview");
    // Splits the value on commas into at most nine fields. The loop runs while at equals the size,
    // so a trailing empty field is kept; e.g. "a,b," yields "a", "b" and "".
    for (size_t at = 0; at <= stored.size() && list.size() < 9;) {
        const size_t comma = std::min(stored.find(',', at), stored.size());
        list.push_back(stored.substr(at, comma - at));
        at = comma + 1;
    }
    // The value is rewritten only when it has nine fields, so an absent or short value is left as
    // it was.
    if (list.size() == 9) {
        list[2] = std::to_string(p.extraSize);
        std::string text;
        for (size_t i = 0; i < list.size(); ++i) text += (i ? "," : "") + list[i];
        RegWriteString("Listview", text);
    }
    RegWriteString("n2action", Bit(p.moveCrop));
    RegWriteString("nTrimress", Bit(p.resizeFreeCrop));
    std::string presets;
    // Each preset is written as width, height and a trailing comma.
    for (const CropSize& c : p.presets) presets += std::to_string(c.width) + "," + std::to_string(c.height) + ",";
    RegWriteString("TrimingSize", presets);
    const std::array<int, 3> open = EncodeCommandLineOpen(p.open);
    RegWriteString("comset", std::to_string(open[0]));
    RegWriteString("comsetful", std::to_string(open[1]));
    RegWriteString("comsetswap", std::to_string(open[2]));
    RegWriteString("nMenuext", std::to_string(std::clamp(p.downloadMode, 0, 2)));
    RegWriteString("Menuextdir", NormalisedFolder(p.downloadFolder));
    RegWriteString("UserName", p.userName.substr(0, 49));
    RegWriteString("nAutoCrop", Bit(p.autoCrop));
    // Packs the flag back as 100 plus the strength, which is clamped to 0..64.
    RegWriteString("nSharpness", std::to_string((p.sharpen ? 100 : 0) + std::clamp(p.sharpness, 0, 64)));
    RegWriteString("nAdjustv", std::to_string(std::clamp(p.adjustStep, 1, 100)));
    RegWriteString("nKantyo", Bit(p.easyEnlarged));
    // An empty folder is stored as the matcher's name, which LoadPreferences also reads as the
    // default.
    RegWriteString("Autopano", p.keypointFolder.empty() ? "Code Interne" : p.keypointFolder);
    RegWriteString("APWindow", Bit(p.hideKeypointWindow));
}

std::string NormalisedFolder(const std::string& folder) {
    std::string f = folder;
    while (f.size() > 1 && f.back() == '/') f.pop_back();
    return f;
}

}  // namespace orv
