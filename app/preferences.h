// The values of the preferences dialog's pages as the program uses them: read from a copy of the
// settings with each value brought into its range, and written back with the store's encodings.
// The adjustment page's automatic-alignment values are AutoAlignSettings (platform/auto_align_store).
#pragma once

#include <array>
#include <string>

#include "app/crop.h"
#include "platform/settings_store.h"

namespace orv {

// "comset", "comsetful" and "comsetswap": how files handed to the program open.
struct CommandLineOpen {
    int view = 0;            // 0 side by side ... 5 page flip
    int inputFormat = 0;     // 0 .. 10 (10: ask before opening)
    int fullScreenKind = 0;  // 0 off, 1..3
    bool escapeQuits = false;
    bool swap = false;
};
CommandLineOpen DecodeCommandLineOpen(int comset, int comsetful, bool swap);
// The three stored numbers: comset, comsetful, comsetswap.
std::array<int, 3> EncodeCommandLineOpen(const CommandLineOpen& open);

struct Preferences {
    // Général
    std::string pluginFolder;     // "Susie32Plugin": kept, no plug-ins load on this system
    std::string externalProgram;  // "GaibuFile"
    bool handDisplayed = false;   // "GaibuHiki": the picture shown goes to the external program
    std::string exiftool;         // "Exiftool"
    bool exiftoolBackup = false;  // "nExifToolBackup"
    int slideTenths = 30;         // "SlideTime" 1..3600
    int phoneModel = 0;           // "Docomo": 0 88 x 220, 1 120 x 320
    bool noPageClicks = false;    // "nNopage"
    bool startMaximized = false;  // "nWinMax"
    bool copyExifWithThumbnail = false;  // "nRethum"
    int undoLevels = 99;          // "nUndoBC" + 1, 1..99
    // Visualiser
    int spacing = 0;              // "nWcent" 0 medium, 1 narrow, 2 wide
    int margin = 5;               // "nWaku" 0..99
    int extraSize = 420;          // "ExtraSize", also the third number of "Listview"
    // Recadrer
    bool moveCrop = true;         // "n2action"
    bool resizeFreeCrop = false;  // "nTrimress"
    std::array<CropSize, 5> presets = CropPresets("");  // "TrimingSize"
    // Lancer
    CommandLineOpen open;
    // Downloads ("Menu contextuel de IE")
    int downloadMode = 0;         // "nMenuext": 0 temporary folder, 1 the folder below, 2 ask
    std::string downloadFolder;   // "Menuextdir"
    std::string userName;         // "UserName"; the password is never stored
    // Ajustement, besides automatic alignment
    bool autoCrop = true;         // "nAutoCrop"
    bool sharpen = false;         // "nSharpness" 100 x flag + strength
    int sharpness = 30;           // 0..64
    int adjustStep = 4;           // "nAdjustv" 1..100
    bool easyEnlarged = false;    // "nKantyo"
    std::string keypointFolder;   // "Autopano": a folder, or "Code Interne" for the program's own matcher
    bool hideKeypointWindow = false;  // "APWindow"
};

Preferences LoadPreferences(const SettingsSnapshot& settings);
// Writes every value of the pages; "Listview" keeps its other numbers.
void StorePreferences(const Preferences& p);

// The download folder as typed, its trailing separators dropped (not the root's).
std::string NormalisedFolder(const std::string& folder);

}  // namespace orv
