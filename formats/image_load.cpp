/*
 * Turns a file or a buffer in memory into a 24-bit image by offering the same bytes to each format
 * reader in a fixed order and keeping the first image any of them gives. ImageLoad reads the whole
 * file and hands the buffer to ImageLoadMemory. There every reader runs through one helper that
 * clears the load facts, calls the reader and passes any result to Finish for conversion.
 * FileTypeFromName never opens the file; it maps an extension to a numeric code.
 */
#include "formats/image_load.h"

#include <algorithm>
#include <array>
#include <vector>

#include "base/file_bytes.h"
#include "base/paths.h"
#include "formats/jpeg/jpeg_load.h"
#include "formats/raster/gif_load.h"
#include "formats/raster/jpeg2000_load.h"
#include "formats/raster/png_io.h"
#include "formats/raster/tga_io.h"
#include "formats/raster/tiff_io.h"
#include "image/bmp.h"

namespace orv {

namespace {

// Finishes a load: notes what the reader returned and brings the image to 24 bits.
HDIB Finish(HDIB image, FileTypeCode type, LoadInfo& info) {
    // The depth and size are noted before any conversion, so they describe what the reader gave,
    // not the 24-bit result.
    info.fileType = type;
    info.sourceBits = DibBitCount(image);
    info.sourceWidth = DibWidth(image);
    info.sourceHeight = DibHeight(image);
    if (info.sourceBits == 24) return image;
    HDIB full = DibTo24Bit(image);
    // A failed conversion clears every fact, so the caller sees the same empty info as when no
    // reader accepted the file.
    if (!full) info = LoadInfo();
    return full;
}

}  // namespace

HDIB ImageLoad(const std::string& path, LoadInfo* info, const LoadOptions& options) {
    // The file is read once; every reader then looks at the same bytes.
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) {
        if (info) *info = LoadInfo();
        return {};
    }
    return ImageLoadMemory(bytes.data(), bytes.size(), info, options);
}

HDIB ImageLoadMemory(const uint8_t* data, size_t size, LoadInfo* info, const LoadOptions& options) {
    LoadInfo local;
    // With a null info the facts still have somewhere to go, so the readers and Finish need no
    // null checks.
    LoadInfo& out = info ? *info : local;
    const auto attempt = [&](FileTypeCode type, auto read) {
        // Cleared before each reader, so facts written by a reader that then declined do not carry
        // over to the next one.
        out = LoadInfo();
        HDIB image = read(&out);
        return image ? Finish(std::move(image), type, out) : HDIB();
    };
    // JPEG 2000 has no name here: its kind comes from the first bytes.
    static constexpr std::array<uint8_t, 4> kCodestream = {0xFF, 0x4F, 0xFF, 0x51};
    static constexpr std::array<uint8_t, 4> kJp2 = {0x00, 0x00, 0x00, 0x0C};
    const bool codestream = size >= 4 && std::equal(kCodestream.begin(), kCodestream.end(), data);
    const bool jp2 = size >= 12 && std::equal(kJp2.begin(), kJp2.end(), data) && data[4] == 'j' && data[5] == 'P';
    HDIB image;
    if ((image = attempt(FileTypeCode::Jpeg, [&](LoadInfo* i) { return JpegLoadMemory(data, size, i); }))) return image;
    // JPEG 2000 is tried only when a signature matched, and it reports the same type code as JPEG.
    if (codestream || jp2) {
        const Jpeg2000Kind kind = codestream ? Jpeg2000Kind::Codestream : Jpeg2000Kind::Jp2;
        if ((image = attempt(FileTypeCode::Jpeg, [&](LoadInfo* i) { return Jpeg2000LoadMemory(data, size, kind, i); })))
            return image;
    }
    if ((image = attempt(FileTypeCode::Bmp, [&](LoadInfo*) { return BmpLoadMemory(data, size); }))) return image;
    if ((image = attempt(FileTypeCode::Tiff, [&](LoadInfo* i) { return TiffLoadMemory(data, size, i); }))) return image;
    if ((image = attempt(FileTypeCode::Gif, [&](LoadInfo* i) { return GifLoadMemory(data, size, i, options); })))
        return image;
    if ((image = attempt(FileTypeCode::Png, [&](LoadInfo* i) { return PngLoadMemory(data, size, i, options); })))
        return image;
    if ((image = attempt(FileTypeCode::Tga, [&](LoadInfo* i) { return TgaLoadMemory(data, size, i); }))) return image;
    // Reached when every reader declined.
    out = LoadInfo();
    return {};
}

// Entries are compared in order, ignoring case; the first match gives its code, and no match gives
// 100.
int FileTypeFromName(const std::string& path) {
    static const struct {
        const char* extension;
        int code;
    } kTable[] = {{"jpg", 0}, {"jpeg", 0}, {"bmp", 1}, {"jps", 2}, {"stj", 3}, {"png", 4},
                  {"tif", 5}, {"tiff", 5}, {"gif", 6}, {"mpo", 7}};
    const std::string extension = FileExtension(path);
    for (const auto& entry : kTable)
        if (EqualsIgnoreCase(extension, entry.extension)) return entry.code;
    return 100;
}

}  // namespace orv
