/*
 * Pure rules behind the save dialogs, with no dialog or settings-store access. A type table is
 * indexed by the SaveType value, and each dialog has its own type list and starting type. The code
 * also rewrites names on a type change, picks the arrangement and kind per command, and sizes the
 * preview with its size estimate and text. It covers quality scroll steps, which panel controls
 * show, palette sizes, browser flags packed as decimal digits, and the HTML page of saved files.
 */
#include "app/save_options.h"

#include <algorithm>
#include <cctype>
#include <cmath>

#include "base/paths.h"
#include "image/colour_reduce.h"

namespace orv {

const std::array<SaveTypeRow, 8>& SaveTypeTable() {
    // Rows must stay in SaveType order, Jpeg 0 to Mpo 7, because SaveTypeRowOf indexes this array
    // by the enum's value; a row out of place gives later types the wrong extension and filter.
    static const std::array<SaveTypeRow, 8> table = {{
        {SaveType::Jpeg, "JPEG File", "*.JPG", ".jpg"},
        {SaveType::Bmp, "BMP File", "*.BMP", ".bmp"},
        {SaveType::Jps, "JPS Stereo File", "*.JPS", ".jps"},
        {SaveType::Stj, "STJ Stereo File", "*.STJ", ".stj"},
        {SaveType::Png, "PNG File", "*.PNG", ".png"},
        {SaveType::Tiff, "TIFF File", "*.TIF", ".tif"},
        {SaveType::Gif, "GIF File", "*.GIF", ".gif"},
        {SaveType::Mpo, "MPO file", "*.MPO", ".mpo"},
    }};
    return table;
}

const SaveTypeRow& SaveTypeRowOf(SaveType type) { return SaveTypeTable()[size_t(type)]; }

std::vector<SaveType> VariantTypes(SaveVariant variant) {
    switch (variant) {
    case SaveVariant::Stereo:
        return {SaveType::Jpeg, SaveType::Bmp, SaveType::Jps, SaveType::Stj, SaveType::Png, SaveType::Tiff, SaveType::Gif};
    case SaveVariant::LeftRight: return {SaveType::Jpeg, SaveType::Bmp, SaveType::Png, SaveType::Tiff, SaveType::Gif};
    case SaveVariant::Mpo: return {SaveType::Mpo};
    }
    return {};
}

SaveType StartType(SaveVariant variant, int lastType) {
    const std::vector<SaveType> types = VariantTypes(variant);
    // The left and right files start from JPEG after a GIF, as after the stereo-only types.
    if (variant == SaveVariant::LeftRight && lastType == int(SaveType::Gif)) return types.front();
    // A last type the list lacks, such as JPS (2) in the left-and-right list, or anything but MPO
    // in the MPO list, falls through to the first entry.
    for (SaveType t : types)
        if (int(t) == lastType) return t;
    return types.front();
}

std::string NameForType(const std::string& name, SaveType type) {
    const size_t slash = name.find_last_of('/');
    const size_t dot = name.find_last_of('.');
    // A dot counts as an extension only after the last '/', so "shots.v2/photo" has none and gets
    // the extension appended rather than losing ".v2/photo".
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash);
    if (hasExtension) {
        const std::string extension = name.substr(dot);
        // Case is ignored: "photo.JPEG" stays for JPEG, while "photo.png" becomes "photo.jpg".
        if (EqualsIgnoreCase(extension, SaveTypeRowOf(type).extension) ||
            (type == SaveType::Jpeg && EqualsIgnoreCase(extension, ".jpeg")) ||
            (type == SaveType::Tiff && EqualsIgnoreCase(extension, ".tiff")))
            return name;
    }
    return (hasExtension ? name.substr(0, dot) : name) + SaveTypeRowOf(type).extension;
}

std::pair<std::string, std::string> SideFileNames(const std::string& name, const std::string& leftSuffix,
                                                  const std::string& rightSuffix) {
    const size_t slash = name.find_last_of('/');
    const size_t dot = name.find_last_of('.');
    // A dot before the last '/' is not an extension, so "dir.x/photo" with "_l" gives
    // "dir.x/photo_l".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {name + leftSuffix, name + rightSuffix};
    const std::string base = name.substr(0, dot), extension = name.substr(dot);
    return {base + leftSuffix + extension, base + rightSuffix + extension};
}

StereoMode SaveComposeMode(int command, StereoMode shown, bool alwaysSideBySide) {
    switch (command) {
    case kSaveFreeView: return StereoMode::TripleLeftRightLeft;
    case kSaveLeftRight:
    case kSaveMpo: return MirroredArrangement(shown) ? shown : StereoMode::SideBySide;
    // Every other command, kSaveStereo and kSaveSingle included, keeps the shown arrangement
    // unless the side-by-side option is on and the picture is not a single image.
    default: return alwaysSideBySide && shown != StereoMode::SingleImage ? StereoMode::SideBySide : shown;
    }
}

SaveKind SaveKindFor(int command, StereoMode shown) {
    if (command == kSaveFreeView) return SaveKind::FreeView;
    if (command == kSaveSingle || shown == StereoMode::SingleImage) return SaveKind::Single;
    return SaveKind::Stereo;
}

SavePreviewSize PreviewSizeFor(int width, int height) {
    SavePreviewSize p{std::max(width, 1), std::max(height, 1), 1, true};
    if (p.width > 220 || p.height > 220) {
        // Width is fitted first: 1000 x 500 gives 220 x 110. A tall 300 x 1000 first gives height
        // 733, so it is refitted by height to 66 x 220. The 64-bit product keeps the
        // multiplication by 220 from overflowing.
        p.height = std::max(1, int(int64_t(p.height) * 220 / p.width));
        p.width = 220;
        if (p.height > 220) {
            p.width = std::max(1, int(int64_t(width) * 220 / height));
            p.height = 220;
        }
    }
    if (p.width < width || p.height < height) {
        // For 1000 x 500 shown at 220 x 110 the ratio is (500/110)*(1000/220) ≈ 20.7, and
        // 20.7^0.85 ≈ 13.1. A picture already inside 220 x 220 keeps factor 1 and exactOnly true.
        const double ratio = (double(height) / p.height) * (double(width) / p.width);
        p.factor = std::pow(ratio, 0.85);
        p.exactOnly = false;
    }
    return p;
}

bool EstimateAtOpening(int width, int height) { return width > 1600 || height > 800; }

uint64_t EstimatedBytes(uint64_t previewBytes, double factor) { return uint64_t(double(previewBytes) * factor); }

std::string FileSizeText(uint64_t bytes, bool exact, bool stj) {
    // The 23 bytes are added only to an exact size; an estimate is rounded down instead, so 12345
    // shows as 12300.
    if (exact) return "Taille du fichier : " + std::to_string(bytes + (stj ? 23 : 0)) + " octets exactement";
    return "Taille du fichier : " + std::to_string(bytes / 100 * 100) + " octets environ";
}

int QualityAfter(int quality, ScrollAction action) {
    switch (action) {
    case ScrollAction::LineDown: ++quality; break;
    case ScrollAction::LineUp: --quality; break;
    case ScrollAction::PageDown: quality += 10; break;
    case ScrollAction::PageUp: quality -= 10; break;
    case ScrollAction::Home: quality = 1; break;
    case ScrollAction::End: quality = 99; break;
    }
    // Steps may leave the range before clamping: 95 with PageDown is 105, shown as 99.
    return std::clamp(quality, 1, 99);
}

bool JpegFamily(SaveType type) {
    return type == SaveType::Jpeg || type == SaveType::Jps || type == SaveType::Stj || type == SaveType::Mpo;
}

SavePanelView PanelView(SaveVariant variant, SaveType type, SaveKind kind, StereoMode composed,
                        const SaveSettings& settings, bool advanced) {
    SavePanelView v;
    const bool jpeg = JpegFamily(type);
    const bool mpo = variant == SaveVariant::Mpo;
    v.target = jpeg && !mpo;
    // Target size is offered for JPEG-family types outside the MPO dialog; once ticked, its byte
    // count replaces the quality bar.
    v.targetBytes = v.target && settings.targetOn;
    v.quality = jpeg && !v.targetBytes;
    v.keepExif = jpeg && type != SaveType::Stj;
    v.alwaysSideBySide = variant == SaveVariant::Stereo && kind == SaveKind::Stereo;
    v.tiff = type == SaveType::Tiff;
    v.colours = !jpeg;
    v.stjNote = type == SaveType::Stj;
    v.noGhosts = type == SaveType::Jpeg && variant == SaveVariant::Stereo &&
                 (composed == StereoMode::GreyAnaglyph || composed == StereoMode::ColourAnaglyph ||
                  composed == StereoMode::SingleImage);
    // The subsampling choice appears only where the anti-ghost box is shown but unticked, and only
    // in advanced mode.
    v.sampling = v.noGhosts && !settings.noGhosts && advanced;
    // The MPO controls show only when EXIF is not kept. The 3DS ones need mpoKind 1, and the
    // border and the date each need their parent box ticked.
    if (mpo && !settings.keepExif) {
        v.mpoKind = true;
        const bool nintendo = settings.mpoKind == 1;
        v.resize3ds = v.exifTime = nintendo;
        v.border3ds = nintendo && settings.resize3ds;
        v.exifDate = nintendo && settings.exifTime;
    }
    v.suffixes = variant == SaveVariant::LeftRight;
    v.browser = type == SaveType::Jpeg || type == SaveType::Png || type == SaveType::Gif;
    return v;
}

int ColoursFor(SaveType type, int index) {
    if (JpegFamily(type)) return 0;
    // Index 0 or any index outside 1..8 means full colour, which GIF cannot store, so GIF gets 256
    // and the other palette types get 0, meaning no reduction.
    if (index <= 0 || index > 8) return type == SaveType::Gif ? 256 : 0;
    return PaletteSize(index);
}

bool ReducedPreview(SaveType type, int index) { return ColoursFor(type, index) > 0; }

namespace {
// Each type owns one decimal digit of the flags; JPEG and any type other than PNG or GIF use the
// thousands digit.
int BrowserDigit(SaveType type) { return type == SaveType::Png ? 100 : type == SaveType::Gif ? 10 : 1000; }
}  // namespace

bool BrowserFlag(int flags, SaveType type) { return flags / BrowserDigit(type) % 10 == 1; }

// The type's digit is removed whatever it held, then 1 is added when on: 11 with JPEG on gives
// 1011, and 11 with GIF off gives 1.
int WithBrowserFlag(int flags, SaveType type, bool on) {
    const int digit = BrowserDigit(type);
    return flags - flags / digit % 10 * digit + (on ? digit : 0);
}

std::string BrowserPage(const std::vector<std::string>& files) {
    std::string page = "<html><body>";
    for (const std::string& path : files) {
        // The file URL: unreserved bytes as they are, every other byte percent-encoded.
        std::string url = "file://";
        for (unsigned char c : path) {
            if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
                url += char(c);
            } else {
                static const char hex[] = "0123456789ABCDEF";
                url += '%';
                // High nibble, then low nibble, so a space becomes "%20"; quotes and angle
                // brackets are escaped too and cannot close the src attribute.
                url += hex[c >> 4];
                url += hex[c & 15];
            }
        }
        page += "<img src=\"" + url + "\">";
    }
    return page + "</body></html>\n";
}

}  // namespace orv
