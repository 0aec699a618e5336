// GIF reading: the program's own decoder. It gives the first image of a file (or the first two, for a
// stereo pair stored as an animation) as an indexed image of 1, 4 or 8 bits whose depth comes from the
// colour table the image uses.
//
// Damaged data is met with these rules: codes the dictionary does not hold yet, a stream that does
// not start with a clear code or a literal, and sub-blocks cut short by the end of the file end the
// decoding, and the pixels not reached stay index 0. Pixel values past the end of the colour table
// (legal in GIF, and possible for any table smaller than 2^code size) are read as index 0 too, so an
// image never holds an index its colour table lacks.
#include "formats/raster/gif_load.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <vector>

#include "formats/load_info.h"
#include "base/file_bytes.h"

namespace orv {

namespace {

constexpr int kMaxCodeBits = 12;
constexpr int kMaxCodes = 1 << kMaxCodeBits;
// One LZW code of 12 bits stands for at most 4096 pixels, so no stream gives more pixels than this per
// byte: a large image that claims more than its data can fill is refused before memory is taken.
// Small ones are decoded as far as their data goes.
constexpr uint64_t kMaxPixelsPerByte = 2731;
constexpr uint64_t kAlwaysAllowedPixels = uint64_t(1) << 20;
constexpr size_t kMaxComment = 255;

struct ColourTable {
    int entries = 0;  // 0: no table
    std::array<RgbColour, 256> colours{};
};

// The byte stream of a file, read forwards with bounds checks.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    size_t Left() const { return size_ - pos_; }
    bool Byte(uint8_t& v) {
        if (pos_ >= size_) return false;
        v = data_[pos_++];
        return true;
    }
    bool Bytes(uint8_t* dst, size_t n) {
        if (n > Left()) return false;
        std::memcpy(dst, data_ + pos_, n);
        pos_ += n;
        return true;
    }
    bool Skip(size_t n) {
        if (n > Left()) return false;
        pos_ += n;
        return true;
    }
    const uint8_t* Here() const { return data_ + pos_; }

private:
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

bool ReadTable(Reader& in, int entries, ColourTable& table) {
    uint8_t rgb[3 * 256];
    if (!in.Bytes(rgb, size_t(3 * entries))) return false;
    table.entries = entries;
    for (int i = 0; i < entries; ++i) table.colours[size_t(i)] = {rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]};
    return true;
}

// Sub-blocks up to the terminator; false when the file ends first (the data gathered so far is kept).
bool ReadSubBlocks(Reader& in, std::vector<uint8_t>* data) {
    for (;;) {
        uint8_t length;
        if (!in.Byte(length)) return false;
        if (length == 0) return true;
        if (data) {
            const size_t n = std::min<size_t>(length, in.Left());
            data->insert(data->end(), in.Here(), in.Here() + n);
        }
        if (!in.Skip(length)) {
            in.Skip(in.Left());
            return false;
        }
    }
}

// Writes decoded rows of indices into the image, in the order of the interlace passes when asked.
class RowSink {
public:
    RowSink(HDIB& image, int width, int height, int bits, int entries, bool interlaced)
        : image_(image), width_(width), height_(height), bits_(bits), entries_(entries), interlaced_(interlaced),
          row_(size_t(width)) {}

    bool Done() const { return done_; }

    // A row that decoding left half done goes in with the rest of its pixels at index 0.
    void Finish() {
        if (done_ || x_ == 0) return;
        std::fill(row_.begin() + x_, row_.end(), uint8_t(0));
        FlushRow();
    }

    void Put(uint8_t index) {
        row_[size_t(x_++)] = index < entries_ ? index : 0;
        if (x_ == width_) FlushRow();
    }

private:
    void FlushRow() {
        x_ = 0;
        uint8_t* out = DibRow(image_, height_ - 1 - y_);
        switch (bits_) {
        case 8: std::memcpy(out, row_.data(), size_t(width_)); break;
        case 4:
            for (int i = 0; i < width_; ++i) out[i >> 1] |= uint8_t(row_[size_t(i)] << ((i & 1) ? 0 : 4));
            break;
        default:
            for (int i = 0; i < width_; ++i) out[i >> 3] |= uint8_t((row_[size_t(i)] & 1) << (7 - (i & 7)));
            break;
        }
        NextRow();
    }

    void NextRow() {
        if (!interlaced_) {
            done_ = ++y_ >= height_;
            return;
        }
        // Passes: every 8th row from 0, every 8th from 4, every 4th from 2, every 2nd from 1.
        static constexpr int kStart[4] = {0, 4, 2, 1};
        static constexpr int kStep[4] = {8, 8, 4, 2};
        y_ += kStep[pass_];
        while (y_ >= height_) {
            if (++pass_ == 4) {
                done_ = true;
                return;
            }
            y_ = kStart[pass_];
        }
    }

    HDIB& image_;
    int width_, height_, bits_, entries_;
    bool interlaced_;
    std::vector<uint8_t> row_;
    int x_ = 0, y_ = 0, pass_ = 0;
    bool done_ = false;
};

// Decodes one LZW stream into the sink until the image is full, the end code, or damage.
void DecodeLzw(const std::vector<uint8_t>& data, int minCodeSize, RowSink& sink) {
    const int clear = 1 << minCodeSize;
    const int endCode = clear + 1;
    std::vector<uint16_t> prefix(kMaxCodes);
    std::vector<uint8_t> suffix(kMaxCodes);
    std::vector<uint8_t> stack(kMaxCodes + 1);
    for (int i = 0; i < clear; ++i) suffix[size_t(i)] = uint8_t(i);

    int codeBits = minCodeSize + 1;
    int next = clear + 2;
    int previous = -1;
    uint8_t first = 0;  // first pixel of the previous code's string
    uint32_t bitBuffer = 0;
    int bitCount = 0;
    size_t pos = 0;
    while (!sink.Done()) {
        while (bitCount < codeBits) {
            if (pos == data.size()) return;  // sub-blocks cut short
            bitBuffer |= uint32_t(data[pos++]) << bitCount;
            bitCount += 8;
        }
        const int code = int(bitBuffer & ((1u << codeBits) - 1));
        bitBuffer >>= codeBits;
        bitCount -= codeBits;

        if (code == clear) {
            codeBits = minCodeSize + 1;
            next = clear + 2;
            previous = -1;
            continue;
        }
        if (code == endCode) return;
        if (previous < 0) {
            // After a clear (or at the start) only a literal can come.
            if (code > clear) return;
            first = uint8_t(code);
            sink.Put(first);
            previous = code;
            continue;
        }
        if (code > next || (code == next && next >= kMaxCodes)) return;  // not in the dictionary

        // Unwind the code's string onto the stack, last pixel first.
        size_t depth = 0;
        int walk = code;
        if (code == next) {
            // The string of the previous code followed by its own first pixel.
            stack[depth++] = first;
            walk = previous;
        }
        while (walk > endCode) {
            stack[depth++] = suffix[size_t(walk)];
            walk = prefix[size_t(walk)];
        }
        stack[depth++] = uint8_t(walk);
        first = uint8_t(walk);
        while (depth > 0 && !sink.Done()) sink.Put(stack[--depth]);

        if (next < kMaxCodes) {
            prefix[size_t(next)] = uint16_t(previous);
            suffix[size_t(next)] = first;
            ++next;
            if (next == (1 << codeBits) && codeBits < kMaxCodeBits) ++codeBits;
        }
        previous = code;
    }
}

// Depth of an indexed image for a table of this many entries (the file's tables have 2..256).
int DepthFor(int entries) {
    if (entries <= 2) return 1;
    if (entries <= 16) return 4;
    return 8;
}

struct Frame {
    HDIB image;
    bool interlaced = false;
    bool transparent = false;
    int transparentIndex = 1000;
    RgbColour transparentColour{255, 255, 255};
};

// Reads the image descriptor (just read its separator) and the data of one image.
bool DecodeImage(Reader& in, const ColourTable& global, bool transparent, int transparentIndex,
                 const LoadOptions& options, Frame& frame) {
    uint8_t d[9];
    if (!in.Bytes(d, sizeof d)) return false;
    const int width = ReadLE16(d + 4);
    const int height = ReadLE16(d + 6);
    const uint8_t flags = d[8];
    frame.interlaced = (flags & 0x40) != 0;
    ColourTable local;
    if ((flags & 0x80) && !ReadTable(in, 2 << (flags & 7), local)) return false;

    // The table the image uses decides its depth; a file without any gets a grey ramp.
    ColourTable table = local.entries ? local : global;
    if (table.entries == 0) {
        table.entries = 256;
        for (int i = 0; i < 256; ++i) table.colours[size_t(i)] = {uint8_t(i), uint8_t(i), uint8_t(i)};
    }
    if (transparent && transparentIndex < table.entries) {
        table.colours[size_t(transparentIndex)] = options.keyColour;
        frame.transparent = true;
        frame.transparentIndex = transparentIndex;
        frame.transparentColour = options.keyColour;
    }

    uint8_t minCodeSize;
    if (!in.Byte(minCodeSize)) return false;
    if (minCodeSize < 1 || minCodeSize > 8) return false;
    std::vector<uint8_t> data;
    ReadSubBlocks(in, &data);

    if (width < 1 || height < 1) return false;
    const uint64_t pixels = uint64_t(width) * uint64_t(height);
    if (pixels > kMaxLoadPixels ||
        (pixels > kAlwaysAllowedPixels && pixels > kMaxPixelsPerByte * (uint64_t(data.size()) + 1)))
        return false;

    const int bits = DepthFor(table.entries);
    HDIB image = DibCreate(width, height, bits);
    if (!image) return false;
    uint8_t* quad = image.Data() + kDibHeaderBytes;
    for (int i = 0; i < table.entries && i < (1 << bits); ++i) {
        quad[4 * i] = table.colours[size_t(i)].blue;
        quad[4 * i + 1] = table.colours[size_t(i)].green;
        quad[4 * i + 2] = table.colours[size_t(i)].red;
    }
    RowSink sink(image, width, height, bits, table.entries, frame.interlaced);
    DecodeLzw(data, minCodeSize, sink);
    sink.Finish();
    frame.image = std::move(image);
    return true;
}

// Up to `wanted` images of the file, in order; stops quietly at the trailer or at damage between
// images. The comment is that of the extensions before the first image.
int DecodeFrames(const uint8_t* data, size_t size, int wanted, Frame* frames, std::string& comment,
                 const LoadOptions& options) {
    Reader in(data, size);
    uint8_t header[13];
    if (!in.Bytes(header, sizeof header)) return 0;
    if (std::memcmp(header, "GIF8", 4) != 0) return 0;
    const uint64_t screen = uint64_t(ReadLE16(header + 6)) * ReadLE16(header + 8);
    if (screen > kMaxLoadPixels) return 0;
    ColourTable global;
    if ((header[10] & 0x80) && !ReadTable(in, 2 << (header[10] & 7), global)) return 0;

    int count = 0;
    bool transparent = false;
    int transparentIndex = 0;
    while (count < wanted) {
        uint8_t block;
        if (!in.Byte(block)) break;
        if (block == 0x3B) break;  // trailer
        if (block == 0x21) {
            uint8_t label;
            if (!in.Byte(label)) break;
            if (label == 0xF9) {
                // Graphic control: its transparency applies to the next image.
                std::vector<uint8_t> control;
                if (!ReadSubBlocks(in, &control)) break;
                if (control.size() >= 4) {
                    transparent = (control[0] & 1) != 0;
                    transparentIndex = control[3];
                }
            } else if (label == 0xFE && count == 0) {
                uint8_t length;
                if (!in.Byte(length)) break;
                if (length > 0) {
                    const size_t n = std::min<size_t>({length, in.Left(), kMaxComment});
                    comment.assign(reinterpret_cast<const char*>(in.Here()), n);
                    if (!in.Skip(length) || !ReadSubBlocks(in, nullptr)) break;
                }
            } else if (!ReadSubBlocks(in, nullptr)) {
                break;
            }
        } else if (block == 0x2C) {
            if (!DecodeImage(in, global, transparent, transparentIndex, options, frames[count])) break;
            ++count;
            transparent = false;
        } else {
            break;  // not a GIF block: the stream is damaged
        }
    }
    return count;
}

void Describe(const Frame& frame, const std::string& comment, LoadInfo& info) {
    info.fileType = FileTypeCode::Gif;
    info.sourceBits = DibBitCount(frame.image);
    info.sourceWidth = DibWidth(frame.image);
    info.sourceHeight = DibHeight(frame.image);
    info.comment = comment;
    info.transparent = frame.transparent;
    info.transparentIndex = frame.transparentIndex;
    info.transparentColour = frame.transparentColour;
    info.interlaced = frame.interlaced;
}

}  // namespace

HDIB GifLoadMemory(const uint8_t* data, size_t size, LoadInfo* info, const LoadOptions& options) {
    Frame frame;
    std::string comment;
    LoadInfo found;
    if (data && DecodeFrames(data, size, 1, &frame, comment, options) == 1) Describe(frame, comment, found);
    if (info) *info = found;
    return std::move(frame.image);
}

HDIB GifLoad(const std::string& path, LoadInfo* info, const LoadOptions& options) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) {
        if (info) *info = LoadInfo();
        return {};
    }
    return GifLoadMemory(bytes.data(), bytes.size(), info, options);
}

int GifLoadTwoFrames(const std::string& path, HDIB& first, HDIB& second, LoadInfo* info,
                     const LoadOptions& options) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) bytes.clear();
    return GifLoadTwoFramesMemory(bytes.data(), bytes.size(), first, second, info, options);
}

int GifLoadTwoFramesMemory(const uint8_t* data, size_t size, HDIB& first, HDIB& second, LoadInfo* info,
                           const LoadOptions& options) {
    first.Reset();
    second.Reset();
    LoadInfo found;
    Frame frames[2];
    std::string comment;
    const int count = data && size ? DecodeFrames(data, size, 2, frames, comment, options) : 0;
    if (count > 0) Describe(frames[0], comment, found);
    if (info) *info = found;
    first = std::move(frames[0].image);
    second = std::move(frames[1].image);
    return count;
}

}  // namespace orv
