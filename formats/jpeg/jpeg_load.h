// Reading JPEG files (libjpeg-turbo).
// Readers: a file path or bytes in memory in, an image (of the depth the reader produces: 24 bits, or
// 1, 4, 8 bits with a colour table) or an empty handle out; `info` (may be null) receives what the
// reader learnt. No reader shows anything; a file it does not recognise just gives nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "formats/load_info.h"
#include "image/dib.h"

namespace orv {

// JPEG (libjpeg-turbo). Mode 0: the full image; mode 1: a thumbnail of at most 160 x 160 (from the
// embedded EXIF thumbnail when there is one), with the main image's real size in *fullWidth and
// *fullHeight. Grey and CMYK files give 24-bit pixels.
enum class JpegMode { Full = 0, Thumbnail = 1 };
HDIB JpegLoad(const std::string& path, LoadInfo* info, JpegMode mode = JpegMode::Full, int* fullWidth = nullptr,
              int* fullHeight = nullptr);
HDIB JpegLoadMemory(const uint8_t* data, size_t size, LoadInfo* info, JpegMode mode = JpegMode::Full,
                    int* fullWidth = nullptr, int* fullHeight = nullptr);

// The image decoded at the smallest of the decoder's scales (1/8 .. 8/8) whose result still covers
// width x height (upright), turned upright: a first picture of a large photograph for a view that
// shows it that small, in a fraction of the full decode's time. The full size goes to *fullWidth and
// *fullHeight.
HDIB JpegLoadCovering(const std::string& path, int width, int height, LoadInfo* info = nullptr,
                      int* fullWidth = nullptr, int* fullHeight = nullptr);
HDIB JpegLoadCoveringMemory(const uint8_t* data, size_t size, int width, int height, LoadInfo* info = nullptr,
                            int* fullWidth = nullptr, int* fullHeight = nullptr);

// One JPEG in memory decoded a few rows at a time, top row first, as blue-green-red rows exactly as
// JpegLoadMemory decodes them (same method, same upsampling), for work that streams through a picture
// without holding it whole. Only files the decode would not turn or convert: 8-bit grey, YCbCr or RGB,
// no EXIF orientation other than 1. The bytes must outlive the reader. Not thread-safe: one reader,
// one thread at a time.
class JpegRowReader {
public:
    JpegRowReader();
    ~JpegRowReader();
    JpegRowReader(const JpegRowReader&) = delete;
    JpegRowReader& operator=(const JpegRowReader&) = delete;

    // Reads the header and starts the decode; false for a file it cannot stream (see above) or a bad one.
    bool Open(const uint8_t* data, size_t size);
    int Width() const;
    int Height() const;
    // Decodes the next `count` rows into rows[0..count) (each Width() * 3 bytes). False when the data
    // are damaged or cut short (as the whole decode fails), or the job is stopped; the reader is then done.
    bool Read(uint8_t* const* rows, int count);
    // The rows handed out so far.
    int RowsRead() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};

// The width and height of the JPEG image in `data` as decoding would give them (before any EXIF
// turn), and its EXIF orientation (0 without); false when the header cannot be read.
bool JpegPeekSize(const uint8_t* data, size_t size, int* width, int* height, int* orientation);

}  // namespace orv
