// The rules of the save dialogs, without the dialogs: the types each one lists, the type it starts on,
// the name the type gives, what is composed for each save command, the preview's size and how the
// file-size text is worked out, and the settings the dialogs keep.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "stereo/stereo_mode.h"

namespace orv {

// The save commands.
inline constexpr int kSaveStereo = 2001, kSaveSingle = 2166, kSaveFreeView = 2109, kSaveLeftRight = 2105,
                     kSaveMpo = 2108, kSaveAnimatedGif = 2229;

// The output types, numbered as the last save type is kept.
enum class SaveType { Jpeg = 0, Bmp = 1, Jps = 2, Stj = 3, Png = 4, Tiff = 5, Gif = 6, Mpo = 7 };

struct SaveTypeRow {
    SaveType type;
    const char* filter;     // the dialog's type list text
    const char* pattern;    // its pattern
    const char* extension;  // put in the name box
};
const std::array<SaveTypeRow, 8>& SaveTypeTable();
const SaveTypeRow& SaveTypeRowOf(SaveType type);

// Which dialog: the stereo picture, the left and right images, the MPO file.
enum class SaveVariant { Stereo = 1, LeftRight = 2, Mpo = 3 };
// What the picture is: 0 a stereo picture, 1 the free-view left-right-left picture, 2 a single image.
enum class SaveKind { Stereo = 0, FreeView = 1, Single = 2 };

// The types the variant's dialog lists, in order. Types this program cannot write yet are left out.
std::vector<SaveType> VariantTypes(SaveVariant variant);
// The type the dialog starts on after `lastType` (the type saved last in this run): the left-and-right
// dialog lists no JPS, STJ or GIF and starts on JPEG instead; the MPO dialog has MPO only.
SaveType StartType(SaveVariant variant, int lastType);

// The name box after a change of type: `name` without its last extension, with the type's own; a
// name whose extension already belongs to the type (".jpeg" for JPEG, ".tiff" for TIFF) stays.
std::string NameForType(const std::string& name, SaveType type);
// The left and right file names: the suffixes put before the last extension ("photo.final.jpg" with
// "_l" gives "photo.final_l.jpg"), or at the end of a name without one.
std::pair<std::string, std::string> SideFileNames(const std::string& name, const std::string& leftSuffix,
                                                  const std::string& rightSuffix);

// What a save command composes: the arrangement shown, side by side when "Always save SBS format" is
// on (not for a single image), the free-view picture for 2109; for 2105 and 2108 a mirrored
// arrangement is kept and anything else becomes side by side, then cut in halves.
StereoMode SaveComposeMode(int command, StereoMode shown, bool alwaysSideBySide);
SaveKind SaveKindFor(int command, StereoMode shown);

// The panel's preview: the picture fitted into 220 x 220, and the factor that turns the preview's
// JPEG size into an estimate of the whole picture's ((W/w * H/h) to the power 0.85), 1 when the picture
// is no larger than the preview and every size shown is exact.
struct SavePreviewSize {
    int width = 0, height = 0;
    double factor = 1;
    bool exactOnly = true;
};
SavePreviewSize PreviewSizeFor(int width, int height);
// Pictures wider than 1600 or taller than 800 get an estimate when the panel opens, others the exact size.
bool EstimateAtOpening(int width, int height);

// "Taille du fichier : %d octets environ" with the estimate rounded down to a multiple of 100, or
// "... exactement" with the size itself; an STJ file is 23 bytes larger than its JPEG.
std::string FileSizeText(uint64_t bytes, bool exact, bool stj);
// The estimate before rounding: the preview's bytes times the factor.
uint64_t EstimatedBytes(uint64_t previewBytes, double factor);

// The quality after a scroll-bar action; always 1..99.
enum class ScrollAction { LineDown, LineUp, PageDown, PageUp, Home, End };
int QualityAfter(int quality, ScrollAction action);

struct SaveSettings;

// "nJhtm": one decimal digit per flag; the units are the web page export's, the tens GIF's, the
// hundreds PNG's and the thousands JPEG's "Montrer image dans navigateur". The default "11" opens a
// browser for the web page and for animated GIFs, not after every photo saved.
bool BrowserFlag(int flags, SaveType type);
int WithBrowserFlag(int flags, SaveType type, bool on);
// The page that shows the saved files side by side: one image tag per file, its address a file URL
// with every byte that could end it or the attribute escaped.
std::string BrowserPage(const std::vector<std::string>& files);

// Which parts of the options panel show, for the dialog, the type chosen and the panel's state.
struct SavePanelView {
    bool quality = false;      // the quality bar, its number, the size text and "Taille exacte"
    bool target = false;       // "Taille cible"
    bool targetBytes = false;  // its byte count (in place of the quality)
    bool keepExif = false;
    bool alwaysSideBySide = false;
    bool tiff = false;         // the compression choice
    bool colours = false;      // the colour list (palette types)
    bool stjNote = false;      // the mobile-phone size note
    bool noGhosts = false;     // "Pas de fantômes de compression"
    bool sampling = false;     // the chroma subsampling choice (advanced)
    bool mpoKind = false, resize3ds = false, border3ds = false, exifTime = false, exifDate = false;
    bool suffixes = false;     // the left and right name suffixes
    bool browser = false;      // "Montrer image dans navigateur"
};
SavePanelView PanelView(SaveVariant variant, SaveType type, SaveKind kind, StereoMode composed,
                        const SaveSettings& settings, bool advanced);
bool JpegFamily(SaveType type);  // JPEG, JPS, STJ and MPO: quality and size apply

// The colour list: "Pleines couleurs (Gif -> 256 couleurs)", then 256 down to 2 colours.
inline constexpr const char* kColourListTexts[9] = {
    "Pleines couleurs (Gif -> 256 couleurs)", "256 couleurs", "128 couleurs", "64 couleurs", "32 couleurs",
    "16 couleurs", "8 couleurs", "4 couleurs", "2 couleurs"};
// The palette size a save of `type` reduces to at colour-list index `index` (0: full colour, which a
// GIF cannot hold, so it gets 256); 0 for full colour and for the JPEG types.
int ColoursFor(SaveType type, int index);
// Whether the panel previews the reduced picture.
bool ReducedPreview(SaveType type, int index);

// The settings the save dialogs keep (see save_settings_store.h for their names).
struct SaveSettings {
    int quality = 70;  // 1..99
    bool alwaysSideBySide = false;
    bool targetOn = false;
    uint64_t targetBytes = 0;
    std::string leftSuffix = "_l", rightSuffix = "_r";  // at most 19 characters
    bool keepExif = true;
    int tiffCompression = 0;  // 0 none, 1 PackBits, 2 Deflate, 3 LZW
    int colours = 0;          // 0..8: full colour, 256, 128, ... 2 colours
    int mpoKind = 0;          // 0 Fujifilm, 1 Nintendo 3DS
    bool resize3ds = false;
    int border3ds = 0;
    bool exifTime = false;
    int exifYear = 0, exifMonth = 0, exifDay = 0;  // this run only: the 3DS frames' date (0: today)
    int browserFlags = 11;     // "nJhtm"
    int lastType = 0;          // the type saved last
    int subsampling = 0;       // this run only: 0 standard, 1 vertical only, 3 none
    bool noGhosts = false;     // this run only: anaglyphs without compression ghosts
    std::string folder;        // where the last save went
};

}  // namespace orv
