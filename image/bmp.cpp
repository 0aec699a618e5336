#include "image/bmp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <vector>

#include "base/atomic_file.h"
#include "base/progress.h"
#include "base/prompt.h"
#include "base/strings.h"

namespace orv {

namespace {

// Pixel data moves in pieces of this size; progress is reported after each piece.
constexpr size_t kPiece = size_t(1) << 20;
// At most this many pixels per byte of run-length data (an all-blank 24-megapixel image coded with
// end-of-line codes needs 8 KB).
constexpr uint64_t kMaxRlePixelsPerByte = 4096;

// Where the bytes of a BMP come from: a file (read in place, with progress) or memory.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t Length() const = 0;
    // Exactly `n` bytes from `offset`; false when they are not all there.
    virtual bool Read(uint64_t offset, void* dst, size_t n) = 0;
};

class MemorySource : public ByteSource {
public:
    MemorySource(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    uint64_t Length() const override { return size_; }
    bool Read(uint64_t offset, void* dst, size_t n) override {
        if (offset > size_ || n > size_ - offset) return false;
        std::memcpy(dst, data_ + offset, n);
        return true;
    }

private:
    const uint8_t* data_;
    size_t size_;
};

class FileSource : public ByteSource {
public:
    explicit FileSource(int fd, uint64_t length) : fd_(fd), length_(length) {}
    uint64_t Length() const override { return length_; }
    bool Read(uint64_t offset, void* dst, size_t n) override {
        if (offset > length_ || n > length_ - offset) return false;
        auto* p = static_cast<uint8_t*>(dst);
        while (n > 0) {
            const size_t piece = std::min(n, kPiece);
            const ssize_t got = pread(fd_, p, piece, off_t(offset));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) return false;
            p += got;
            n -= size_t(got);
            offset += uint64_t(got);
            done_ += uint64_t(got);
            ReportProgress(kReading, ProgressPercent(done_, length_));
        }
        return true;
    }

private:
    int fd_;
    uint64_t length_;
    uint64_t done_ = 0;
};

// One colour channel of a bit-field pixel.
struct Channel {
    uint32_t mask = 0;
    int shift = 0;
    int bits = 0;
};

Channel MakeChannel(uint32_t mask) {
    Channel c;
    c.mask = mask;
    if (mask == 0) return c;
    c.shift = std::countr_zero(mask);
    c.bits = 32 - std::countl_zero(mask >> c.shift);
    return c;
}

inline uint8_t Extract(uint32_t pixel, const Channel& c) {
    if (c.mask == 0) return 0;
    const uint32_t v = (pixel & c.mask) >> c.shift;
    if (c.bits >= 8) return uint8_t(v >> (c.bits - 8));
    const uint32_t max = (1u << c.bits) - 1;
    return uint8_t((v * 255 + max / 2) / max);
}

struct BmpInfo {
    uint32_t headerSize = 0;
    int width = 0;
    int height = 0;  // rows, always positive
    bool topDown = false;
    int bits = 0;
    uint32_t compression = 0;
    uint32_t sizeImage = 0;
    uint32_t coloursUsed = 0;
    uint32_t masks[3] = {};  // red, green, blue
    uint64_t tableStart = 0;
    int tableEntries = 0;
    int entryBytes = 4;
    uint64_t pixelStart = 0;
};

enum : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3, kAlphaBitFields = 6 };

bool ParseHeaders(ByteSource& src, BmpInfo& info) {
    const uint64_t length = src.Length();
    uint8_t file[14];
    if (!src.Read(0, file, sizeof file)) return false;
    if (!((file[0] == 'B' && file[1] == 'M') || (file[0] == 'M' && file[1] == 'B'))) return false;
    const uint32_t pixelOffset = ReadLE32(file + 10);

    uint8_t size[4];
    if (!src.Read(14, size, 4)) return false;
    info.headerSize = ReadLE32(size);
    if (info.headerSize != 12 && info.headerSize < 16) return false;
    if (uint64_t(info.headerSize) > length - 14) return false;

    // Fields past the end of a short header read as zero.
    uint8_t h[124] = {};
    if (!src.Read(14, h, std::min<uint32_t>(info.headerSize, sizeof h))) return false;

    int64_t width, height;
    if (info.headerSize == 12) {
        width = ReadLE16(h + 4);
        height = ReadLE16(h + 6);
        info.bits = ReadLE16(h + 10);
        info.entryBytes = 3;
    } else {
        width = int32_t(ReadLE32(h + 4));
        height = int32_t(ReadLE32(h + 8));
        info.bits = ReadLE16(h + 14);
        info.compression = ReadLE32(h + 16);
        info.sizeImage = ReadLE32(h + 20);
        info.coloursUsed = info.headerSize >= 36 ? ReadLE32(h + 32) : 0;
        if (info.headerSize >= 52) {
            info.masks[0] = ReadLE32(h + 40);
            info.masks[1] = ReadLE32(h + 44);
            info.masks[2] = ReadLE32(h + 48);
        }
    }
    info.topDown = height < 0;
    if (height < 0) height = -height;
    if (width < 1 || width > kDibMaxSide || height < 1 || height > kDibMaxSide) return false;
    info.width = int(width);
    info.height = int(height);

    const int b = info.bits;
    if (b != 1 && b != 4 && b != 8 && b != 16 && b != 24 && b != 32) return false;
    switch (info.compression) {
    case kRgb: break;
    case kRle8: if (b != 8 || info.topDown) return false; break;
    case kRle4: if (b != 4 || info.topDown) return false; break;
    case kBitFields:
    case kAlphaBitFields:
        // The 64-byte OS/2 header gives these numbers other meanings (Huffman, 24-bit runs).
        if ((b != 16 && b != 32) || info.headerSize == 64) return false;
        break;
    default: return false;
    }

    info.tableStart = 14 + uint64_t(info.headerSize);
    if (info.headerSize == 40 && (info.compression == kBitFields || info.compression == kAlphaBitFields)) {
        uint8_t m[12];
        if (!src.Read(info.tableStart, m, sizeof m)) return false;
        info.masks[0] = ReadLE32(m);
        info.masks[1] = ReadLE32(m + 4);
        info.masks[2] = ReadLE32(m + 8);
        info.tableStart += info.compression == kAlphaBitFields ? 16 : 12;
    }
    if (info.compression == kRgb && b == 16) {
        info.masks[0] = 0x7C00; info.masks[1] = 0x03E0; info.masks[2] = 0x001F;
    } else if (info.compression == kRgb && b == 32) {
        info.masks[0] = 0xFF0000; info.masks[1] = 0xFF00; info.masks[2] = 0xFF;
    }

    if (info.coloursUsed > 256) {
        if (b <= 8) return false;
        info.coloursUsed = 0;  // an optional table of a true-colour file: not used
    }
    info.tableEntries = info.coloursUsed ? int(info.coloursUsed) : (b <= 8 ? 1 << b : 0);
    const uint64_t tableEnd = info.tableStart + uint64_t(info.tableEntries) * uint64_t(info.entryBytes);
    if (tableEnd > length) return false;
    // Pixels follow the table unless the file says they lie further on (masks, padding, a gap).
    info.pixelStart = std::max<uint64_t>(pixelOffset, tableEnd);
    if (info.pixelStart > length) return false;

    // The pixel data must be there before any memory is taken for it, so that a small file cannot
    // demand gigabytes. Run-length data can describe many pixels in few bytes, but not without limit.
    const uint64_t available = length - info.pixelStart;
    const uint64_t pixels = uint64_t(info.width) * uint64_t(info.height);
    if (info.compression == kRle8 || info.compression == kRle4) return pixels <= kMaxRlePixelsPerByte * available;
    const uint64_t fileRow = (uint64_t(info.width) * uint64_t(b) + 31) / 32 * 4;
    return fileRow * uint64_t(info.height) <= available;
}

// Reads file rows into a new image of the same depth, turning top-down files bottom-up.
bool ReadRows(ByteSource& src, const BmpInfo& info, HDIB& dib) {
    const size_t row = DibRowBytes(info.width, info.bits);
    const uint64_t total = uint64_t(row) * uint64_t(info.height);
    if (info.pixelStart + total > src.Length()) return false;
    if (!info.topDown) return src.Read(info.pixelStart, DibBits(dib), size_t(total));
    for (int y = 0; y < info.height; ++y) {
        if (!src.Read(info.pixelStart + uint64_t(row) * uint64_t(y), DibRow(dib, info.height - 1 - y), row))
            return false;
    }
    return true;
}

// 16- and 32-bit rows through their bit masks into 24 bits.
bool ReadBitFieldRows(ByteSource& src, const BmpInfo& info, HDIB& dib) {
    const int bytes = info.bits / 8;
    const size_t fileRow = (size_t(info.width) * size_t(bytes) + 3) / 4 * 4;
    if (info.pixelStart + uint64_t(fileRow) * uint64_t(info.height) > src.Length()) return false;
    const Channel r = MakeChannel(info.masks[0]);
    const Channel g = MakeChannel(info.masks[1]);
    const Channel b = MakeChannel(info.masks[2]);
    const int rowsPerPiece = int(std::max<size_t>(1, kPiece / fileRow));
    std::vector<uint8_t> buffer(fileRow * size_t(std::min(rowsPerPiece, info.height)));
    for (int y0 = 0; y0 < info.height; y0 += rowsPerPiece) {
        const int n = std::min(rowsPerPiece, info.height - y0);
        if (!src.Read(info.pixelStart + uint64_t(fileRow) * uint64_t(y0), buffer.data(), fileRow * size_t(n)))
            return false;
        for (int k = 0; k < n; ++k) {
            const int y = y0 + k;
            const uint8_t* in = buffer.data() + fileRow * size_t(k);
            uint8_t* out = DibRow(dib, info.topDown ? info.height - 1 - y : y);
            for (int x = 0; x < info.width; ++x) {
                const uint32_t px = bytes == 2 ? ReadLE16(in + 2 * x) : ReadLE32(in + 4 * x);
                out[3 * x] = Extract(px, b);
                out[3 * x + 1] = Extract(px, g);
                out[3 * x + 2] = Extract(px, r);
            }
        }
    }
    return true;
}

// Run-length coded 4- and 8-bit pixels into an indexed image. Runs that leave the image are clipped;
// pixels the data never reaches stay index 0.
bool DecodeRle(ByteSource& src, const BmpInfo& info, HDIB& dib) {
    uint64_t available = src.Length() - info.pixelStart;
    if (info.sizeImage != 0) available = std::min<uint64_t>(available, info.sizeImage);
    std::vector<uint8_t> data(static_cast<size_t>(available));
    if (!src.Read(info.pixelStart, data.data(), data.size())) return false;

    const bool four = info.bits == 4;
    const int w = info.width;
    const int h = info.height;
    auto put = [&](int x, int y, uint8_t index) {
        if (x < 0 || x >= w || y < 0 || y >= h) return;
        uint8_t* row = DibRow(dib, y);
        if (four) {
            uint8_t& byte = row[x >> 1];
            byte = (x & 1) ? uint8_t((byte & 0xF0) | (index & 0x0F)) : uint8_t((byte & 0x0F) | (index << 4));
        } else {
            row[x] = index;
        }
    };
    size_t i = 0;
    int x = 0, y = 0;
    while (i + 1 < data.size() && y < h) {
        const uint8_t count = data[i];
        const uint8_t value = data[i + 1];
        i += 2;
        if (count > 0) {
            for (int k = 0; k < count; ++k, ++x)
                put(x, y, four ? uint8_t((k & 1) ? value & 0x0F : value >> 4) : value);
            continue;
        }
        if (value == 0) {  // end of line
            x = 0;
            ++y;
        } else if (value == 1) {  // end of bitmap
            break;
        } else if (value == 2) {  // move right and up
            if (i + 1 >= data.size()) break;
            x += data[i];
            y += data[i + 1];
            i += 2;
        } else {  // a run of literal pixels, padded to an even byte count
            const size_t bytes = four ? (size_t(value) + 1) / 2 : value;
            if (i + bytes > data.size()) break;
            for (int k = 0; k < value; ++k, ++x) {
                const uint8_t v = four ? uint8_t((k & 1) ? data[i + size_t(k / 2)] & 0x0F : data[i + size_t(k / 2)] >> 4)
                                       : data[i + size_t(k)];
                put(x, y, v);
            }
            i += (bytes + 1) & ~size_t(1);
        }
    }
    return true;
}

HDIB Decode(ByteSource& src) {
    BmpInfo info;
    if (!ParseHeaders(src, info)) return {};

    if (info.bits == 16 || info.bits == 32) {
        HDIB out = DibCreate(info.width, info.height, 24);
        if (!out || !ReadBitFieldRows(src, info, out)) return {};
        return out;
    }
    HDIB dib = DibCreate(info.width, info.height, info.bits);
    if (!dib) return {};
    if (info.bits <= 8) {
        // The table of the new image holds 2^bits entries; extra file entries are not reachable.
        const int entries = std::min(info.tableEntries, 1 << info.bits);
        std::vector<uint8_t> table(size_t(entries) * size_t(info.entryBytes));
        if (!src.Read(info.tableStart, table.data(), table.size())) return {};
        uint8_t* dst = dib.Data() + kDibHeaderBytes;
        for (int i = 0; i < entries; ++i) std::memcpy(dst + 4 * i, table.data() + i * info.entryBytes, 3);
    }
    const bool ok = info.compression == kRle8 || info.compression == kRle4 ? DecodeRle(src, info, dib)
                                                                           : ReadRows(src, info, dib);
    if (!ok) return {};
    if (info.bits == 24) return dib;
    // A conversion that fails must not hand an indexed image to callers that read 3 bytes a pixel.
    return DibTo24Bit(dib);
}

}  // namespace

HDIB BmpLoad(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    struct stat st {};
    HDIB image;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        FileSource src(fd, uint64_t(st.st_size));
        image = Decode(src);
    }
    close(fd);
    return image;
}

HDIB BmpLoadMemory(const uint8_t* data, size_t size) {
    MemorySource src(data, size);
    return Decode(src);
}

bool BmpSave(Prompt* prompt, const std::string& path, const HDIB& image) {
    if (!image || DibRowBytes(DibWidth(image), DibBitCount(image)) == 0) return false;
    const size_t body = DibTotalSize(image);
    const size_t pixelOffset = size_t(DibBits(image) - image.Data());
    if (body > image.Size() || 14 + uint64_t(body) > 0xFFFFFFFFu) return false;

    AtomicFile file;
    if (!file.Open(path)) {
        if (prompt) prompt->Warning(path, LoadResString(2503));
        return false;
    }
    uint8_t header[14] = {'B', 'M'};
    WriteLE32(header + 2, uint32_t(14 + body));
    WriteLE32(header + 10, uint32_t(14 + pixelOffset));
    if (!file.Write(header, sizeof header)) return false;
    for (size_t done = 0; done < body;) {
        const size_t piece = std::min(kPiece, body - done);
        if (!file.Write(image.Data() + done, piece)) return false;
        ReportProgress(kWriting, ProgressPercent(done, body));
        done += piece;
    }
    return file.Commit();
}

}  // namespace orv
