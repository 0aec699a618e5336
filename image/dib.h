// HDIB: one image as a packed device-independent bitmap held in memory.
//
// The block is laid out as a BMP file body: a 40-byte information header, a colour table of 4-byte
// entries (blue, green, red, reserved) and the pixel rows, bottom row first, each padded to four bytes,
// 24-bit pixels stored blue-green-red. Composers, BMP files and the clipboard are all defined over this
// layout, so it is kept as is. The handle owns its block and is move-only; an empty handle means failure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace orv {

inline constexpr int kDibHeaderBytes = 40;
inline constexpr int kDibMaxSide = 65535;
// Images of at least this many bytes are mapped (zero pages for free, huge pages where the system has
// them) and their blocks are kept for the next image of the same size; smaller ones come from malloc.
inline constexpr size_t kDibMappedBytes = size_t(1) << 20;

// Frees an image block: an anonymous mapping of `mapped` bytes, or heap memory when it is 0.
struct DibRelease {
    size_t mapped = 0;
    void operator()(uint8_t* p) const;
};

class HDIB {
public:
    HDIB() = default;
    HDIB(HDIB&&) noexcept = default;
    HDIB& operator=(HDIB&&) noexcept = default;
    HDIB(const HDIB&) = delete;
    HDIB& operator=(const HDIB&) = delete;

    explicit operator bool() const { return block_ != nullptr; }

    // Start of the block (the information header) and its usable length in bytes.
    uint8_t* Data() { return block_.get() ? block_.get() + lead_ : nullptr; }
    const uint8_t* Data() const { return block_.get() ? block_.get() + lead_ : nullptr; }
    size_t Size() const { return size_; }

    // Allocates a zero-filled block of `size` bytes whose byte `alignAt` lands on a 64-byte boundary
    // (callers pass the offset of the pixel rows so row loops start aligned). Large blocks are mapped
    // so that the kernel can back them with huge pages. Empty handle when memory is short.
    static HDIB Allocate(size_t size, size_t alignAt);

    void Reset() { block_.reset(); size_ = 0; lead_ = 0; }

private:
    std::unique_ptr<uint8_t, DibRelease> block_;
    size_t size_ = 0;
    size_t lead_ = 0;  // bytes skipped before the header so that the pixels are aligned
};

// Geometry of an image; each gives 0 (or null) for an empty handle.
int DibHeaderSize(const HDIB& image);
int DibWidth(const HDIB& image);   // low 16 bits of biWidth
int DibHeight(const HDIB& image);  // low 16 bits of biHeight
int DibBitCount(const HDIB& image);
int DibColourCount(const HDIB& image);  // entries in the colour table
uint8_t* DibBits(HDIB& image);
const uint8_t* DibBits(const HDIB& image);
size_t DibRowBytes(int width, int bitsPerPixel);  // padded row length, 0 for an unsupported depth
size_t DibTotalSize(const HDIB& image);           // pixel offset from the block start + rows

// Row y counted from the bottom, as stored.
inline uint8_t* DibRow(HDIB& image, int y) {
    return DibBits(image) + DibRowBytes(DibWidth(image), DibBitCount(image)) * static_cast<size_t>(y);
}
inline const uint8_t* DibRow(const HDIB& image, int y) {
    return DibBits(image) + DibRowBytes(DibWidth(image), DibBitCount(image)) * static_cast<size_t>(y);
}

// New zero-filled image: depths above 8 give 24 bits, 1, 4 and 8 get a black colour table of 2^depth
// entries, other depths fail. Width and height must be 1..65535 (larger sizes would not survive the
// 16-bit reading of the header).
HDIB DibCreate(int width, int height, int bitsPerPixel);
HDIB DibDuplicate(const HDIB& image);
inline void DibFree(HDIB& image) { image.Reset(); }

// One colour-table entry, as stored.
struct RgbQuad {
    uint8_t blue = 0, green = 0, red = 0, reserved = 0;
};

// The logical palette of an image: its colour table (3-byte entries after a 12-byte core header), or a
// fixed 224-entry grey ramp for images of more than 8 bits. Every entry's reserved byte is `flags`.
std::vector<RgbQuad> DibCreatePalette(const HDIB& image, uint8_t flags);

// Expands a 1-, 4- or 8-bit image to 24 bits through its colour table. Empty when the image already
// has 24 bits or cannot be converted; the source is never changed.
HDIB DibTo24Bit(const HDIB& image);
// The image at 24 bits, for operations that read 24 bits: the image itself when it has them, else an
// expanded copy kept in `store`; null when it cannot be had.
const HDIB* DibAs24Bit(const HDIB& image, HDIB& store);

// Little-endian field access inside a header.
inline uint32_t ReadLE32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint16_t ReadLE16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline void WriteLE32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24);
}
inline void WriteLE16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }

}  // namespace orv
