#include "image/dib.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

namespace orv {

namespace {

constexpr size_t kAlign = 64;
// Slack after the pixels so that vector kernels may read a little past the last row.
constexpr size_t kTailSlack = 64;

// Entry count of the colour table by the header's own fields.
int ColourCount(const uint8_t* header) {
    const uint32_t headerSize = ReadLE32(header);
    const int bits = ReadLE16(header + 14);
    const uint32_t used = ReadLE32(header + 32);
    if (headerSize >= 36 && used != 0) return used > 256 ? 256 : int(used);
    if (bits <= 8) return 1 << bits;
    return 0;
}

// Display-sized blocks freed lately, kept for the next allocation of the same size. Recomposing the
// view at every key press would otherwise map fresh memory each time, and the first write to fresh
// pages (a fault and a kernel clear per 4 KiB page) cost more than the composing itself. Large blocks
// are not kept: clearing them again costs as much as fresh pages, and they would hold memory.
class BlockCache {
public:
    static constexpr size_t kMaxBlock = size_t(32) << 20;

    // The smallest kept block of `mapped` bytes or up to twice as many (images made band by band
    // differ by a row or two, and the last band of a picture is smaller); its size goes to *mapped.
    uint8_t* Take(size_t& mapped) {
        std::lock_guard<std::mutex> lock(mutex_);
        size_t best = blocks_.size();
        for (size_t i = 0; i < blocks_.size(); ++i)
            if (blocks_[i].mapped >= mapped && blocks_[i].mapped <= 2 * mapped &&
                (best == blocks_.size() || blocks_[i].mapped < blocks_[best].mapped))
                best = i;
        if (best == blocks_.size()) return nullptr;
        uint8_t* p = blocks_[best].block;
        mapped = blocks_[best].mapped;
        kept_ -= mapped;
        blocks_.erase(blocks_.begin() + std::ptrdiff_t(best));
        return p;
    }
    bool Give(uint8_t* p, size_t mapped) {
        if (mapped > kMaxBlock) return false;
        std::lock_guard<std::mutex> lock(mutex_);
        while (!blocks_.empty() && (blocks_.size() >= kMaxBlocks || kept_ + mapped > kMaxKept)) {
            munmap(blocks_.front().block, blocks_.front().mapped);
            kept_ -= blocks_.front().mapped;
            blocks_.erase(blocks_.begin());
        }
        blocks_.push_back({p, mapped});
        kept_ += mapped;
        return true;
    }

private:
    // Enough for the bands that two threads compose at a time (input, output and the sizes at the
    // edges of a picture), and never more memory than six of the largest blocks.
    static constexpr size_t kMaxBlocks = 12;
    static constexpr size_t kMaxKept = 6 * kMaxBlock;
    size_t kept_ = 0;
    struct Entry {
        uint8_t* block;
        size_t mapped;
    };
    std::mutex mutex_;
    std::vector<Entry> blocks_;
};

// Never destroyed: images in static storage may be freed after it would be.
BlockCache& Cache() {
    static BlockCache* cache = new BlockCache;
    return *cache;
}

// Mapped blocks are whole huge pages, starting on a huge-page boundary, so that where the system gives
// huge pages on request it can back a block with them from its first byte: one page fault per 2 MiB
// written instead of one per 4 KiB (a fault costs more than clearing the page). Whole huge pages also
// let blocks of nearly the same size be reused.
constexpr size_t kHugePage = size_t(2) << 20;
size_t HugePageRounded(size_t n) { return (n + kHugePage - 1) / kHugePage * kHugePage; }

uint8_t* MapBlock(size_t mapped) {
    void* p = mmap(nullptr, mapped + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) return nullptr;
    uintptr_t start = reinterpret_cast<uintptr_t>(p);
    const uintptr_t aligned = (start + kHugePage - 1) & ~uintptr_t(kHugePage - 1);
    if (aligned > start) munmap(p, aligned - start);
    if (start + kHugePage > aligned) munmap(reinterpret_cast<void*>(aligned + mapped), start + kHugePage - aligned);
    start = aligned;
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void*>(start), mapped, MADV_HUGEPAGE);
#endif
    return reinterpret_cast<uint8_t*>(start);
}

}  // namespace

void DibRelease::operator()(uint8_t* p) const {
    if (!mapped) std::free(p);
    else if (!Cache().Give(p, mapped)) munmap(p, mapped);
}

HDIB HDIB::Allocate(size_t size, size_t alignAt) {
    const size_t lead = (kAlign - alignAt % kAlign) % kAlign;
    const size_t total = lead + size + kTailSlack;
    if (total < size) return {};
    HDIB dib;
    if (total >= kDibMappedBytes) {
        size_t mapped = HugePageRounded(total);
        uint8_t* block = mapped <= BlockCache::kMaxBlock ? Cache().Take(mapped) : nullptr;
        if (block) {
            std::memset(block, 0, total);
        } else {
            block = MapBlock(mapped);
            if (!block) return {};
        }
        dib.block_ = std::unique_ptr<uint8_t, DibRelease>(block, DibRelease{mapped});
    } else {
        void* p = std::aligned_alloc(kAlign, (total + kAlign - 1) / kAlign * kAlign);
        if (!p) return {};
        std::memset(p, 0, total);
        dib.block_ = std::unique_ptr<uint8_t, DibRelease>(static_cast<uint8_t*>(p), DibRelease{0});
    }
    dib.size_ = size;
    dib.lead_ = lead;
    return dib;
}

int DibHeaderSize(const HDIB& image) {
    return image ? int(ReadLE32(image.Data())) : 0;
}

int DibWidth(const HDIB& image) {
    return image ? ReadLE16(image.Data() + 4) : 0;
}

int DibHeight(const HDIB& image) {
    return image ? ReadLE16(image.Data() + 8) : 0;
}

int DibBitCount(const HDIB& image) {
    return image ? ReadLE16(image.Data() + 14) : 0;
}

int DibColourCount(const HDIB& image) {
    return image ? ColourCount(image.Data()) : 0;
}

const uint8_t* DibBits(const HDIB& image) {
    if (!image) return nullptr;
    return image.Data() + ReadLE32(image.Data()) + 4 * size_t(ColourCount(image.Data()));
}

uint8_t* DibBits(HDIB& image) {
    return const_cast<uint8_t*>(DibBits(static_cast<const HDIB&>(image)));
}

size_t DibRowBytes(int width, int bitsPerPixel) {
    if (width < 0) return 0;
    const size_t w = size_t(width);
    switch (bitsPerPixel) {
    case 1: return (w + 31) / 32 * 4;
    case 4: return (w + 7) / 8 * 4;
    case 8: return (w + 3) / 4 * 4;
    case 24: return (3 * w + 3) / 4 * 4;
    default: return 0;
    }
}

size_t DibTotalSize(const HDIB& image) {
    if (!image) return 0;
    const size_t offset = size_t(DibBits(image) - image.Data());
    return offset + DibRowBytes(DibWidth(image), DibBitCount(image)) * size_t(DibHeight(image));
}

HDIB DibCreate(int width, int height, int bitsPerPixel) {
    if (bitsPerPixel > 8) bitsPerPixel = 24;
    if (width < 1 || height < 1 || width > kDibMaxSide || height > kDibMaxSide) return {};
    const size_t row = DibRowBytes(width, bitsPerPixel);
    if (row == 0) return {};
    const size_t table = bitsPerPixel <= 8 ? size_t(4) << bitsPerPixel : 0;
    const size_t offset = kDibHeaderBytes + table;
    const size_t pixels = row * size_t(height);
    HDIB dib = HDIB::Allocate(offset + pixels, offset);
    if (!dib) return {};
    uint8_t* h = dib.Data();
    WriteLE32(h, kDibHeaderBytes);
    WriteLE32(h + 4, uint32_t(width));
    WriteLE32(h + 8, uint32_t(height));
    WriteLE16(h + 12, 1);
    WriteLE16(h + 14, uint16_t(bitsPerPixel));
    // biSizeImage is a 32-bit field; 65535 x 65535 x 3 does not fit, and readers of the block use
    // the row length instead, so a too-large size is stored as 0 (allowed for uncompressed rows).
    WriteLE32(h + 20, pixels > 0xFFFFFFFFu ? 0u : uint32_t(pixels));
    return dib;
}

HDIB DibDuplicate(const HDIB& image) {
    if (!image) return {};
    const size_t total = DibTotalSize(image);
    const size_t offset = size_t(DibBits(image) - image.Data());
    if (total > image.Size()) return {};
    HDIB copy = HDIB::Allocate(total, offset);
    if (!copy) return {};
    std::memcpy(copy.Data(), image.Data(), total);
    return copy;
}

std::vector<RgbQuad> DibCreatePalette(const HDIB& image, uint8_t flags) {
    std::vector<RgbQuad> palette;
    if (!image) return palette;
    const uint8_t* h = image.Data();
    const uint32_t headerSize = ReadLE32(h);
    int bits;
    int count = 0;
    int entryBytes = 4;
    const uint8_t* table;
    if (headerSize == 12) {  // core header: 16-bit depth at byte 10, 3-byte entries
        bits = ReadLE16(h + 10);
        entryBytes = 3;
        table = h + 12;
    } else {
        bits = ReadLE16(h + 14);
        if (headerSize >= 36) count = int(std::min<uint32_t>(ReadLE32(h + 32), 256));
        table = h + 40;
    }
    if (count == 0) count = bits > 8 ? 224 : (1 << bits);
    palette.resize(size_t(count));
    for (int i = 0; i < count; ++i) {
        RgbQuad& q = palette[size_t(i)];
        if (bits <= 8) {
            const uint8_t* e = table + size_t(i) * size_t(entryBytes);
            q.blue = e[0];
            q.green = e[1];
            q.red = e[2];
        } else {
            const uint8_t v = uint8_t(i * 255 / (count - 1));
            q.blue = q.green = q.red = v;
        }
        q.reserved = flags;
    }
    return palette;
}

HDIB DibTo24Bit(const HDIB& image) {
    const int bits = DibBitCount(image);
    if (!image || bits == 24) return {};
    if (bits != 1 && bits != 4 && bits != 8) return {};
    const int w = DibWidth(image);
    const int h = DibHeight(image);
    HDIB out = DibCreate(w, h, 24);
    if (!out) return {};
    // Colour table as BGR triples; indices past the table's end read black, as a display would.
    const int count = DibColourCount(image);
    uint8_t lut[256][3] = {};
    const uint8_t* table = image.Data() + DibHeaderSize(image);
    for (int i = 0; i < count && i < 256; ++i) {
        lut[i][0] = table[4 * i];
        lut[i][1] = table[4 * i + 1];
        lut[i][2] = table[4 * i + 2];
    }
    const int shift = 8 - bits;
    const int mask = (1 << bits) - 1;
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = DibRow(image, y);
        uint8_t* dst = DibRow(out, y);
        for (int x = 0; x < w; ++x) {
            int index;
            if (bits == 8) {
                index = src[x];
            } else {
                const int bitPos = x * bits;
                index = (src[bitPos >> 3] >> (shift - (bitPos & 7))) & mask;
            }
            std::memcpy(dst + 3 * x, lut[index], 3);
        }
    }
    return out;
}

const HDIB* DibAs24Bit(const HDIB& image, HDIB& store) {
    const int bits = DibBitCount(image);
    if (bits == 24) return &image;
    if (bits != 1 && bits != 4 && bits != 8) return nullptr;
    store = DibTo24Bit(image);
    return store ? &store : nullptr;
}

}  // namespace orv
