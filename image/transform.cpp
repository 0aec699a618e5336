#include "image/transform.h"

#include <algorithm>
#include <cstring>

#include "image/parallel.h"

namespace orv {

namespace {

// Tiles of this many pixels square keep both the rows read and the rows written of a transposing
// copy in the first-level cache.
constexpr int kTile = 64;

bool HeldDepth(int bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 24; }

// A new zero-filled image of the source's depth carrying its colour table.
HDIB CreateLike(const HDIB& image, int width, int height) {
    const int bits = DibBitCount(image);
    HDIB out = DibCreate(width, height, bits);
    if (!out || bits > 8) return out;
    const int count = std::min(DibColourCount(image), 1 << bits);
    std::memcpy(out.Data() + kDibHeaderBytes, image.Data() + DibHeaderSize(image), 4 * size_t(count));
    return out;
}

// Palette index of pixel x in a row of 1 or 4 bits (left pixel in the high bits).
inline int IndexAt(const uint8_t* row, int x, int bits) {
    const int bit = x * bits;
    return (row[bit >> 3] >> (8 - bits - (bit & 7))) & ((1 << bits) - 1);
}

// Stores an index into a zero-filled row of 1 or 4 bits.
inline void PutIndex(uint8_t* row, int x, int bits, int index) {
    const int bit = x * bits;
    row[bit >> 3] = uint8_t(row[bit >> 3] | index << (8 - bits - (bit & 7)));
}

// out[r][c] = src[c or H - 1 - c][r or W - 1 - r] in stored (bottom-up) rows: every quarter turn and
// diagonal mirror is one of these four. Output rows are split into bands, each walked in tiles.
template <int Bytes>
void TransposeCopy(const HDIB& src, HDIB& out, bool reverseRows, bool reverseCols) {
    const int W = DibWidth(src);
    const int H = DibHeight(src);
    const uint8_t* const srcBits = DibBits(src);
    uint8_t* const outBits = DibBits(out);
    ParallelRows(W, H, [&](int first, int end) {
        // Locals, not captures: the byte stores below could alias anything reached through a pointer.
        const size_t srcStride = DibRowBytes(W, Bytes * 8);
        const size_t outStride = DibRowBytes(H, Bytes * 8);
        const int outW = H;
        const int w = W;
        const int h = H;
        const bool upsideDown = reverseRows;
        const ptrdiff_t step = reverseCols ? -Bytes : Bytes;
        const uint8_t* const from = srcBits;
        uint8_t* const to = outBits;
        for (int r0 = first; r0 < end; r0 += kTile) {
            const int r1 = std::min(r0 + kTile, end);
            const size_t firstColumn = size_t(Bytes) * size_t(reverseCols ? w - 1 - r0 : r0);
            for (int c0 = 0; c0 < outW; c0 += kTile) {
                const int c1 = std::min(c0 + kTile, outW);
                // Source rows are read along, output rows written across, within one tile.
                for (int c = c0; c < c1; ++c) {
                    const uint8_t* p = from + srcStride * size_t(upsideDown ? h - 1 - c : c) + firstColumn;
                    uint8_t* d = to + size_t(Bytes) * size_t(c) + outStride * size_t(r0);
                    for (int r = r0; r < r1; ++r, d += outStride, p += step) std::memcpy(d, p, Bytes);
                }
            }
        }
    });
}

// The same for 1- and 4-bit images, index by index into the zero-filled output rows (each output
// byte gathers 8 or 2 source rows; padding bits stay 0).
void TransposeIndices(const HDIB& src, HDIB& out, bool reverseRows, bool reverseCols) {
    const int W = DibWidth(src);
    const int H = DibHeight(src);
    const int bits = DibBitCount(src);
    ParallelRows(W, H, [&](int first, int end) {
        for (int r = first; r < end; ++r) {
            const int x = reverseCols ? W - 1 - r : r;
            uint8_t* d = DibRow(out, r);
            for (int c = 0; c < H; ++c)
                PutIndex(d, c, bits, IndexAt(DibRow(src, reverseRows ? H - 1 - c : c), x, bits));
        }
    });
}

// out[r][c] = src[r or H - 1 - r][c or W - 1 - c] for 24-bit images: the mirrors and the half turn.
void MirrorCopy(const HDIB& src, HDIB& out, bool reverseRows, bool reverseCols) {
    const int W = DibWidth(src);
    const int H = DibHeight(src);
    ParallelRows(H, W, [&](int first, int end) {
        const int w = W;  // a local: the byte stores below could alias a captured one
        for (int r = first; r < end; ++r) {
            const uint8_t* s = DibRow(src, reverseRows ? H - 1 - r : r);
            uint8_t* d = DibRow(out, r);
            if (!reverseCols) {
                std::memcpy(d, s, 3 * size_t(w));
                continue;
            }
            const uint8_t* p = s + 3 * size_t(w - 1);
            for (int c = 0; c < w; ++c, d += 3, p -= 3) std::memcpy(d, p, 3);
        }
    });
}

}  // namespace

HDIB ImageCropRect(const HDIB& image, int left, int top, int right, int bottom) {
    const int bits = DibBitCount(image);
    if (!HeldDepth(bits) || right <= left || bottom <= top) return {};
    const int64_t w = int64_t(right) - left;
    const int64_t h = int64_t(bottom) - top;
    if (w > kDibMaxSide || h > kDibMaxSide) return {};
    HDIB out = CreateLike(image, int(w), int(h));
    if (!out) return {};
    const int W = DibWidth(image);
    const int H = DibHeight(image);
    // Only the part inside the source is copied; the rest stays zero (black, or index 0).
    const int x0 = std::max(left, 0);
    const int x1 = std::min(right, W);
    const int y0 = std::max(top, 0);
    const int y1 = std::min(bottom, H);
    for (int y = y0; y < y1; ++y) {
        const uint8_t* s = DibRow(image, H - 1 - y);
        uint8_t* d = DibRow(out, int(h - 1 - (int64_t(y) - top)));
        if (bits >= 8) {
            const size_t bytes = size_t(bits / 8);
            if (x1 > x0) std::memcpy(d + bytes * size_t(x0 - left), s + bytes * size_t(x0), bytes * size_t(x1 - x0));
        } else {
            for (int x = x0; x < x1; ++x) PutIndex(d, x - left, bits, IndexAt(s, x, bits));
        }
    }
    return out;
}

HDIB ImageCropMargins(const HDIB& image, const SideCrop& crop, bool rightOrigin) {
    HDIB expanded;
    const HDIB* src = DibAs24Bit(image, expanded);
    if (!src) return {};
    if (crop.rightSkipX < 0 || crop.rightSkipY < 0 || crop.leftSkipX < 0 || crop.leftSkipY < 0) return {};
    const int W = DibWidth(*src);
    const int H = DibHeight(*src);
    const int64_t cutW = int64_t(W) - crop.rightSkipX - crop.leftSkipX;
    const int64_t cutH = int64_t(H) - crop.rightSkipY - crop.leftSkipY;
    if (cutW < 1 || cutH < 1) return {};
    const int originX = rightOrigin ? crop.rightSkipX : crop.leftSkipX;
    const int originY = rightOrigin ? crop.rightSkipY : crop.leftSkipY;
    HDIB out = DibCreate(int(cutW), int(cutH), 24);
    if (!out) return {};
    for (int y = 0; y < int(cutH); ++y)
        std::memcpy(DibRow(out, y), DibRow(*src, originY + y) + 3 * size_t(originX), 3 * size_t(cutW));
    return out;
}

HDIB ImageCentreOnCanvas(const HDIB& image, int canvasWidth, int canvasHeight) {
    HDIB expanded;
    const HDIB* src = DibAs24Bit(image, expanded);
    if (!src) return {};
    HDIB out = DibCreate(canvasWidth, canvasHeight, 24);
    if (!out) return {};
    const int W = DibWidth(*src);
    const int H = DibHeight(*src);
    // Division truncates toward zero, so a canvas smaller by an odd count cuts one more on the
    // right (bottom) than on the left (top).
    const int offX = (canvasWidth - W) / 2;
    const int offY = (canvasHeight - H) / 2;
    const int x0 = std::max(offX, 0);
    const int x1 = std::min(offX + W, canvasWidth);
    const int y0 = std::max(offY, 0);
    const int y1 = std::min(offY + H, canvasHeight);
    if (x1 <= x0) return out;
    for (int y = y0; y < y1; ++y) {
        const uint8_t* s = DibRow(*src, H - 1 - (y - offY)) + 3 * size_t(x0 - offX);
        std::memcpy(DibRow(out, canvasHeight - 1 - y) + 3 * size_t(x0), s, 3 * size_t(x1 - x0));
    }
    return out;
}

HDIB ImageRotate90(const HDIB& image, bool clockwise) {
    const int bits = DibBitCount(image);
    if (!HeldDepth(bits)) return {};
    HDIB out = CreateLike(image, DibHeight(image), DibWidth(image));
    if (!out) return {};
    // Clockwise: the source's first stored row becomes the output's first column, read from its last
    // pixel; counter-clockwise: the last stored row, read from its first pixel.
    const bool reverseRows = !clockwise;
    const bool reverseCols = clockwise;
    if (bits == 24) TransposeCopy<3>(image, out, reverseRows, reverseCols);
    else if (bits == 8) TransposeCopy<1>(image, out, reverseRows, reverseCols);
    else TransposeIndices(image, out, reverseRows, reverseCols);
    return out;
}

HDIB ImageOrient(const HDIB& image, int orientation) {
    if (DibBitCount(image) != 24 || orientation < 2 || orientation > 8) return {};
    const int W = DibWidth(image);
    const int H = DibHeight(image);
    const bool turns = orientation >= 5;
    HDIB out = turns ? DibCreate(H, W, 24) : DibCreate(W, H, 24);
    if (!out) return {};
    // In stored (bottom-up) rows, whether the source rows and columns are walked backwards.
    switch (orientation) {
    case 2: MirrorCopy(image, out, false, true); break;
    case 3: MirrorCopy(image, out, true, true); break;
    case 4: MirrorCopy(image, out, true, false); break;
    case 5: TransposeCopy<3>(image, out, true, true); break;
    case 6: TransposeCopy<3>(image, out, false, true); break;
    case 7: TransposeCopy<3>(image, out, false, false); break;
    case 8: TransposeCopy<3>(image, out, true, false); break;
    }
    return out;
}

HDIB ImageGreyScaled(const HDIB& image, int width, int height) {
    HDIB expanded;
    const HDIB* src = DibAs24Bit(image, expanded);
    if (!src) return {};
    HDIB out = DibCreate(width, height, 8);
    if (!out) return {};
    uint8_t* table = out.Data() + kDibHeaderBytes;
    for (int i = 0; i < 256; ++i) table[4 * i] = table[4 * i + 1] = table[4 * i + 2] = uint8_t(i);
    const int W = DibWidth(*src);
    const int H = DibHeight(*src);
    const int64_t stepX = int64_t(W) * 1024 / width;
    const int64_t stepY = int64_t(H) * 1024 / height;
    for (int r = 0; r < height; ++r) {
        // Filled from the top output row down while the source is read from its bottom row up.
        const uint8_t* s = DibRow(*src, int((int64_t(r) * stepY) >> 10));
        uint8_t* d = DibRow(out, height - 1 - r);
        for (int i = 0; i < width; ++i) {
            const uint8_t* p = s + 3 * ((int64_t(i) * stepX) >> 10);
            d[i] = uint8_t(0.299 * p[2] + 0.587 * p[1] + 0.114 * p[0]);
        }
    }
    return out;
}

HDIB ImageJoinSideBySide(const HDIB& left, const HDIB& right) {
    const int height = DibHeight(left);
    if (!left || !right || DibBitCount(left) != 24 || DibBitCount(right) != 24 || DibHeight(right) != height)
        return {};
    const int64_t width = int64_t(DibWidth(left)) + DibWidth(right);
    if (width > kDibMaxSide) return {};
    HDIB out = DibCreate(int(width), height, 24);
    if (!out) return {};
    const size_t leftBytes = size_t(DibWidth(left)) * 3, rightBytes = size_t(DibWidth(right)) * 3;
    for (int y = 0; y < height; ++y) {
        uint8_t* row = DibRow(out, y);
        std::memcpy(row, DibRow(left, y), leftBytes);
        std::memcpy(row + leftBytes, DibRow(right, y), rightBytes);
    }
    return out;
}

}  // namespace orv
