// Reading image files of every raster format into a 24-bit image, and the writers that belong to
// those formats (TIFF, PNG, TGA). The readers are tried in a fixed order until one accepts the file,
// whatever its extension says.
//
// What a reader learns besides the pixels comes back in a LoadInfo with every call: nothing is kept
// in process-wide variables, so a batch and the desktop can load at the same time, and each load
// starts from a fresh record that a writer can later read back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/file_type.h"
#include "image/dib.h"

namespace orv {

struct RgbColour {
    uint8_t red = 0, green = 0, blue = 0;
    bool operator==(const RgbColour&) const = default;
};

// Facts about the file, besides its pixels.
struct LoadInfo {
    FileTypeCode fileType = FileTypeCode::None;
    int sourceBits = 0;    // depth as the reader returned it, before conversion to 24 bits
    int sourceWidth = 0;
    int sourceHeight = 0;
    std::string comment;   // JPEG comment segment or GIF comment extension, at most 255 bytes
    // GIF and PNG: transparency of the image read, which the PNG and GIF writers write back.
    bool transparent = false;
    int transparentIndex = 1000;                  // palette index, 1000 when none
    RgbColour transparentColour{255, 255, 255};   // the colour that stood for transparency
    bool interlaced = false;
    // JPEG: the EXIF orientation found in the file (1..8), 0 when none was read.
    int exifOrientation = 0;
};

// How transparent pixels of GIF and PNG images come out: in this colour (black by default; overlays
// load with red 1, green 3, blue 2 so that they can find them again).
struct LoadOptions {
    RgbColour keyColour{0, 0, 0};
};

// Readers never load images wider or taller than 65535 pixels, nor of more pixels than this in all,
// so that a small damaged file cannot demand gigabytes.
inline constexpr uint64_t kMaxLoadPixels = uint64_t(1) << 30;

// Every reader: a file path or bytes in memory in, an image (of the depth the reader produces: 24
// bits, or 1, 4, 8 bits with a colour table) or an empty handle out; `info` (may be null) receives what
// the reader learnt. No reader shows anything; a file it does not recognise just gives nothing.

// JPEG (libjpeg-turbo). Mode 0: the full image; mode 1: a thumbnail of at most 160 x 160 (from the
// embedded EXIF thumbnail when there is one), with the main image's real size in *fullWidth and
// *fullHeight. Grey and CMYK files give 24-bit pixels.
enum class JpegMode { Full = 0, Thumbnail = 1 };
HDIB JpegLoad(const std::string& path, LoadInfo* info, JpegMode mode = JpegMode::Full, int* fullWidth = nullptr,
              int* fullHeight = nullptr);
HDIB JpegLoadMemory(const uint8_t* data, size_t size, LoadInfo* info, JpegMode mode = JpegMode::Full,
                    int* fullWidth = nullptr, int* fullHeight = nullptr);

// JPEG 2000 (OpenJPEG): the path must end in "j2k", "jp2" or "jpt" (any case), which chooses the
// stream kind; 24-bit for three like components, else 8-bit grey.
HDIB Jpeg2000Load(const std::string& path, LoadInfo* info);
enum class Jpeg2000Kind { Codestream, Jp2, Jpt };
HDIB Jpeg2000LoadMemory(const uint8_t* data, size_t size, Jpeg2000Kind kind, LoadInfo* info);

// TIFF (libtiff): strip by strip keeping 1, 4, 8 bits where the layout allows, else the RGBA reader.
HDIB TiffLoadStrips(const std::string& path, LoadInfo* info);
HDIB TiffLoadRgba(const std::string& path, LoadInfo* info);
HDIB TiffLoadMemory(const uint8_t* data, size_t size, LoadInfo* info);  // strips, then RGBA

// GIF (the program's own decoder): the first image, 1, 4 or 8 bits.
HDIB GifLoad(const std::string& path, LoadInfo* info, const LoadOptions& options = LoadOptions());
HDIB GifLoadMemory(const uint8_t* data, size_t size, LoadInfo* info, const LoadOptions& options = LoadOptions());
// The first two images of an animated GIF (a stereo pair): how many frames were read (0, 1 or 2).
int GifLoadTwoFrames(const std::string& path, HDIB& first, HDIB& second, LoadInfo* info,
                     const LoadOptions& options = LoadOptions());

// PNG (libpng).
HDIB PngLoad(const std::string& path, LoadInfo* info, const LoadOptions& options = LoadOptions());
HDIB PngLoadMemory(const uint8_t* data, size_t size, LoadInfo* info, const LoadOptions& options = LoadOptions());

// TGA (the program's own code): uncompressed or run-length, 24 or 32 bits.
HDIB TgaLoad(const std::string& path, LoadInfo* info);
HDIB TgaLoadMemory(const uint8_t* data, size_t size, LoadInfo* info);

// The reading chain: JPEG, JPEG 2000, BMP, TIFF strips, TIFF RGBA, GIF, PNG, TGA (image plug-ins have no
// form here), the first reader that accepts the file wins. The image comes back as 24 bits; `info`
// holds the reader's facts (fileType None when nothing could read the file).
HDIB ImageLoad(const std::string& path, LoadInfo* info, const LoadOptions& options = LoadOptions());
// The same chain over bytes in memory (no JPEG 2000 by name: its kind is guessed from the signature).
HDIB ImageLoadMemory(const uint8_t* data, size_t size, LoadInfo* info, const LoadOptions& options = LoadOptions());

// Classifies a name by its extension (any case): 0 JPG/JPEG, 1 BMP, 2 JPS, 3 STJ, 4 PNG, 5 TIF/TIFF,
// 6 GIF, 7 MPO, 100 anything else.
int FileTypeFromName(const std::string& path);

// Writers. Each writes beside the target and renames over it, so a failure leaves an old file whole.
// TIFF: compression 0 none, 1 PackBits, 2 Deflate, 3 LZW.
bool TiffSave(const HDIB& image, const std::string& path, int compression);
// PNG at compression level 9; `last` (may be null) is what the last GIF or PNG read found: its
// transparency and interlacing are written back, and its comment as the "Title" text.
bool PngSave(const std::string& path, const HDIB& image, const LoadInfo* last = nullptr);
// TGA, uncompressed 24-bit, rows bottom-up.
bool TgaSave(class Prompt* prompt, const std::string& path, const HDIB& image);

}  // namespace orv
