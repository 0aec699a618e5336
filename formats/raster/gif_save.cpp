// GIF writing: GIF89a files of one palette image, or of two frames looping for ever, compressed by the
// LZW encoder below. The encoder keeps its strings in a small hashed table and clears it once 4095
// codes are in use.
#include "formats/raster/gif_save.h"

#include <algorithm>
#include <initializer_list>

#include "base/atomic_file.h"
#include "base/progress.h"

namespace orv {

namespace {

constexpr uint32_t kSlots = 8192;           // table slots, a power of two
constexpr uint32_t kEmpty = 0xFFFFFFFF;     // an unused slot
constexpr uint32_t kCodeLimit = 4095;       // codes in use before the table is cleared
constexpr int kMaxWidth = 12;
constexpr size_t kMaxComment = 255;
constexpr size_t kWritePiece = size_t(1) << 20;  // bytes handed to the file at a time

}  // namespace

// ================================================================================== The LZW encoder

void GifLzwEncoder::Begin(int bits, std::vector<uint8_t>& out) {
    out_ = &out;
    codeSize_ = std::max(bits, 2);
    clear_ = uint32_t(1) << codeSize_;
    table_.assign(kSlots, kEmpty);
    prefix_ = -1;
    bitBuffer_ = 0;
    bitCount_ = 0;
    blockSize_ = 0;
    out.push_back(uint8_t(codeSize_));
    Reset();
    Put(clear_);
}

void GifLzwEncoder::AddRow(const uint8_t* indices, size_t count) {
    size_t i = 0;
    if (prefix_ < 0) {
        if (count == 0) return;
        prefix_ = indices[i++];  // the first index starts the first string
    }
    uint32_t* table = table_.data();
    uint32_t prefix = uint32_t(prefix_);
    for (; i < count; ++i) {
        const uint32_t index = indices[i];
        const uint32_t key = prefix << 8 | index;
        uint32_t slot = (key >> 12 ^ key) & (kSlots - 1);
        uint32_t entry;
        while ((entry = table[slot]) != kEmpty && entry >> 12 != key) slot = (slot + 1) & (kSlots - 1);
        if (entry != kEmpty) {
            prefix = entry & 0xFFF;  // the string goes on
            continue;
        }
        PutString(prefix);
        if (next_ < kCodeLimit) {
            table[slot] = key << 12 | next_++;
        } else {
            Put(clear_);
            Reset();
        }
        prefix = index;
    }
    prefix_ = int(prefix);
}

void GifLzwEncoder::Finish() {
    if (prefix_ >= 0) PutString(uint32_t(prefix_));
    Put(clear_ + 1);  // end code
    if (bitCount_ > 0) {
        block_[blockSize_++] = uint8_t(bitBuffer_);
        bitBuffer_ = 0;
        bitCount_ = 0;
    }
    if (blockSize_ > 0) FlushBlock();
    out_->push_back(0);
    prefix_ = -1;
}

void GifLzwEncoder::Reset() {
    std::fill(table_.begin(), table_.end(), kEmpty);
    width_ = codeSize_ + 1;
    next_ = clear_ + 2;
}

// Codes go into the bytes least significant bit first.
void GifLzwEncoder::Put(uint32_t code) {
    bitBuffer_ |= code << bitCount_;
    bitCount_ += width_;
    while (bitCount_ >= 8) {
        block_[blockSize_++] = uint8_t(bitBuffer_);
        bitBuffer_ >>= 8;
        bitCount_ -= 8;
        if (blockSize_ == int(sizeof block_)) FlushBlock();
    }
}

// The code of a string. A reader adds the string that this code ends to its table one code later
// than the encoder does, and widens its codes when its next free code reaches 2^width: so the width
// grows here, after the code and before the new string takes `next_`.
void GifLzwEncoder::PutString(uint32_t code) {
    Put(code);
    if (next_ == uint32_t(1) << width_ && width_ < kMaxWidth) ++width_;
}

void GifLzwEncoder::FlushBlock() {
    out_->push_back(uint8_t(blockSize_));
    out_->insert(out_->end(), block_, block_ + blockSize_);
    blockSize_ = 0;
}

// ======================================================================================== The files

namespace {

// Where the bytes go: kept in memory, or handed on to a file in pieces as they come (writing a file
// also reports progress).
struct Output {
    std::vector<uint8_t> bytes;
    AtomicFile* file = nullptr;
    bool failed = false;

    void Put(std::initializer_list<uint8_t> values) { bytes.insert(bytes.end(), values); }
    void Put16(int v) { Put({uint8_t(v), uint8_t(v >> 8)}); }
    // Hands what has gathered to the file once it makes a piece, or all of it at the end.
    bool Pass(bool all) {
        if (file && !failed && (all || bytes.size() >= kWritePiece)) {
            failed = !file->Write(bytes.data(), bytes.size());
            bytes.clear();
        }
        return !failed;
    }
};

bool Writable(const HDIB& image) {
    const int bits = DibBitCount(image);
    return image && (bits == 1 || bits == 4 || bits == 8) && DibWidth(image) >= 1 && DibHeight(image) >= 1 &&
           DibTotalSize(image) <= image.Size();
}

// The 2^depth entries written for the image's colour table; entries the table lacks are black.
std::vector<RgbColour> ColourTable(const HDIB& image) {
    std::vector<RgbColour> table(size_t(1) << DibBitCount(image));
    const uint8_t* quad = image.Data() + DibHeaderSize(image);
    const int count = std::min(DibColourCount(image), int(table.size()));
    for (int i = 0; i < count; ++i) table[size_t(i)] = {quad[4 * i + 2], quad[4 * i + 1], quad[4 * i]};
    return table;
}

// The entry that stood for transparency in the image's source: the recorded index when the table has
// it, else the first entry of the recorded colour; -1 when there is none.
int TransparentIndex(const std::vector<RgbColour>& table, const LoadInfo& last) {
    if (last.transparentIndex >= 0 && size_t(last.transparentIndex) < table.size()) return last.transparentIndex;
    const auto found = std::find(table.begin(), table.end(), last.transparentColour);
    return found == table.end() ? -1 : int(found - table.begin());
}

// Header, logical screen (the image's size, a global table of 2^depth entries) and the table.
void PutScreen(Output& out, const HDIB& image, const std::vector<RgbColour>& table) {
    out.Put({'G', 'I', 'F', '8', '9', 'a'});
    out.Put16(DibWidth(image));
    out.Put16(DibHeight(image));
    out.Put({uint8_t(17 * DibBitCount(image) + 111), 0, 0});  // table present, resolution and size depth - 1
    for (const RgbColour& c : table) out.Put({c.red, c.green, c.blue});
}

// The image descriptor and the compressed rows, top row first (or in the four passes of interlacing).
// `done` counts the rows encoded out of `total`, for the progress readout.
bool PutImage(Output& out, const HDIB& image, bool interlace, int& done, int total) {
    const int width = DibWidth(image);
    const int height = DibHeight(image);
    const int bits = DibBitCount(image);
    out.Put({0x2C, 0, 0, 0, 0});
    out.Put16(width);
    out.Put16(height);
    out.Put({uint8_t(interlace ? 0x40 : 0)});

    GifLzwEncoder encoder;
    encoder.Begin(bits, out.bytes);
    std::vector<uint8_t> row(static_cast<size_t>(width));
    auto encodeRow = [&](int top) {
        const uint8_t* src = DibRow(image, height - 1 - top);
        if (bits == 8) {
            encoder.AddRow(src, size_t(width));
        } else {
            // Most significant nibble or bit first.
            for (int x = 0; x < width; ++x)
                row[size_t(x)] = bits == 4 ? (src[x >> 1] >> ((x & 1) ? 0 : 4)) & 15
                                           : (src[x >> 3] >> (7 - (x & 7))) & 1;
            encoder.AddRow(row.data(), row.size());
        }
        ++done;
        if (out.file) ReportProgress(kWriting, ProgressPercent(uint64_t(done), uint64_t(total)));
        return out.Pass(false);
    };
    if (interlace) {
        // Passes: every 8th row from 0, every 8th from 4, every 4th from 2, every 2nd from 1.
        static constexpr int kStart[4] = {0, 4, 2, 1};
        static constexpr int kStep[4] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int top = kStart[pass]; top < height; top += kStep[pass])
                if (!encodeRow(top)) return false;
    } else {
        for (int top = 0; top < height; ++top)
            if (!encodeRow(top)) return false;
    }
    encoder.Finish();
    return true;
}

// The comment extension (one sub-block of at most 255 bytes, no sub-block when empty) and the trailer.
// The comment follows the image data: readers that stop at the last image do not see it.
void PutEnd(Output& out, const std::string& comment) {
    const size_t length = std::min(comment.size(), kMaxComment);
    out.Put({0x21, 0xFE});
    if (length > 0) {
        out.Put({uint8_t(length)});
        out.bytes.insert(out.bytes.end(), comment.begin(), comment.begin() + ptrdiff_t(length));
    }
    out.Put({0x00, ';'});
}

bool EncodeOne(Output& out, const HDIB& image, const LoadInfo* last, bool transparency, bool interlace,
               const std::string& comment) {
    if (!Writable(image)) return false;
    std::vector<RgbColour> table = ColourTable(image);
    int transparent = -1;
    if (last && last->transparent) {
        transparent = TransparentIndex(table, *last);
        if (transparent >= 0) table[size_t(transparent)] = {255, 255, 255};
    }
    PutScreen(out, image, table);
    if (transparency && transparent >= 0) out.Put({0x21, 0xF9, 0x04, 0x01, 0, 0, uint8_t(transparent), 0});
    int done = 0;
    if (!PutImage(out, image, interlace, done, DibHeight(image))) return false;
    PutEnd(out, comment);
    return out.Pass(true);
}

bool EncodeTwo(Output& out, const HDIB& left, const HDIB& right, int delay, const std::string& comment) {
    if (!Writable(left) || !Writable(right) || DibWidth(left) != DibWidth(right) ||
        DibHeight(left) != DibHeight(right) || DibBitCount(left) != DibBitCount(right))
        return false;
    PutScreen(out, left, ColourTable(left));
    out.Put({0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 0x03, 0x01, 0, 0, 0});
    const int ticks = std::clamp(delay, 0, 0xFFFF);
    int done = 0;
    for (const HDIB* image : {&left, &right}) {
        // Disposal 2 (restore to background), no transparency.
        out.Put({0x21, 0xF9, 0x04, 0x08});
        out.Put16(ticks);
        out.Put({0, 0});
        if (!PutImage(out, *image, false, done, 2 * DibHeight(left))) return false;
    }
    PutEnd(out, comment);
    return out.Pass(true);
}

}  // namespace

std::vector<uint8_t> GifEncode(const HDIB& image, const LoadInfo* last, bool transparency, bool interlace,
                               const std::string& comment) {
    Output out;
    if (!EncodeOne(out, image, last, transparency, interlace, comment)) return {};
    return std::move(out.bytes);
}

bool GifSave(const std::string& path, const HDIB& image, const LoadInfo* last, bool transparency, bool interlace,
             const std::string& comment) {
    AtomicFile file;
    if (!file.Open(path)) return false;
    Output out;
    out.file = &file;
    return EncodeOne(out, image, last, transparency, interlace, comment) && file.Commit();
}

std::vector<uint8_t> GifEncodeTwoFrames(const HDIB& left, const HDIB& right, int delay, const std::string& comment) {
    Output out;
    if (!EncodeTwo(out, left, right, delay, comment)) return {};
    return std::move(out.bytes);
}

bool GifSaveTwoFrames(const std::string& path, const HDIB& left, const HDIB& right, int delay,
                      const std::string& comment) {
    AtomicFile file;
    if (!file.Open(path)) return false;
    Output out;
    out.file = &file;
    return EncodeTwo(out, left, right, delay, comment) && file.Commit();
}

}  // namespace orv
