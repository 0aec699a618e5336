// Writing GIF files with the program's own LZW encoder: one palette image, or a two-frame animation
// that shows the left and the right image of a pair in turn, looping for ever.
// Images of 1, 4 or 8 bits with their colour table are written; other depths are refused. Files are
// written beside the target and renamed over it, so a failed write leaves any old file whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/load_info.h"
#include "image/dib.h"

namespace orv {

// GIF LZW compression of one image's pixel indices, appended to a byte vector as a GIF image data
// block: the minimum code size, the codes in sub-blocks of at most 255 bytes, the empty sub-block.
class GifLzwEncoder {
public:
    // Starts an image whose indices have `bits` bits (1..8); the minimum code size is that, at least 2.
    void Begin(int bits, std::vector<uint8_t>& out);
    // The next indices of the image (a row, or any part of one), each below 2^bits.
    void AddRow(const uint8_t* indices, size_t count);
    // Ends the image: the last string, the end code and the terminating empty sub-block.
    void Finish();

private:
    void Reset();
    void Put(uint32_t code);
    void PutString(uint32_t code);
    void FlushBlock();

    std::vector<uint8_t>* out_ = nullptr;
    std::vector<uint32_t> table_;  // hashed strings: (prefix code * 256 + index) * 4096 + code
    int codeSize_ = 0;  // minimum code size
    uint32_t clear_ = 0;
    uint32_t next_ = 0;  // the code the next new string gets
    int width_ = 0;      // bits per code
    int prefix_ = -1;    // code of the string being extended, -1 before the first index
    uint32_t bitBuffer_ = 0;
    int bitCount_ = 0;
    uint8_t block_[255] = {};
    int blockSize_ = 0;
};

// `last` (may be null): the load record of the image's source. When it had transparency, the entry at
// its transparent index is written as white; with `transparency` that index is also written as the
// transparent one. The index is the recorded one when it is inside the colour table, else the first
// entry of the recorded transparent colour (none found: no transparency is written). `interlace`
// writes the rows in the four passes of interlaced GIF. At most 255 bytes of `comment` are kept.
// The file's bytes, or nothing when the image is refused.
std::vector<uint8_t> GifEncode(const HDIB& image, const LoadInfo* last, bool transparency, bool interlace,
                               const std::string& comment);
bool GifSave(const std::string& path, const HDIB& image, const LoadInfo* last, bool transparency, bool interlace,
             const std::string& comment);

// The left image, then the right one, each shown for `delay` hundredths of a second, for ever. Both
// frames use the left image's colour table; the images must have the same size and depth.
std::vector<uint8_t> GifEncodeTwoFrames(const HDIB& left, const HDIB& right, int delay, const std::string& comment);
bool GifSaveTwoFrames(const std::string& path, const HDIB& left, const HDIB& right, int delay,
                      const std::string& comment);

}  // namespace orv
