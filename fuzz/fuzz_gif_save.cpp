// The GIF writer on images made from arbitrary bytes: what it writes must read back through our own
// GIF reader with the same size, depth, colour table and pixels, alone or as the two frames of a pair.
//
// Input: byte 0 holds the choices (bits 0-1 depth 1, 4 or 8; 2 interlace; 3 transparency recorded;
// 4 transparency written; 5 two frames; 6 a second frame of another size), bytes 1 and 2 the width
// (1..256) and height (1..64), byte 3 the recorded transparent index (255: none, so the colour is
// looked up), bytes 4-6 the recorded transparent colour, then the colour table (3 bytes an entry) and
// the pixel indices. Pixels past the end of the input come from a generator seeded by the input, so
// that short inputs still fill images large enough to make the encoder clear its table.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/raster/gif_load.h"
#include "formats/raster/gif_save.h"

namespace {

using orv::HDIB;

int IndexAt(const HDIB& image, int x, int y) {
    const uint8_t* row = orv::DibRow(image, y);
    switch (orv::DibBitCount(image)) {
    case 8: return row[x];
    case 4: return (row[x >> 1] >> ((x & 1) ? 0 : 4)) & 15;
    default: return (row[x >> 3] >> (7 - (x & 7))) & 1;
    }
}

void SetIndex(HDIB& image, int x, int y, int index) {
    uint8_t* row = orv::DibRow(image, y);
    switch (orv::DibBitCount(image)) {
    case 8: row[x] = uint8_t(index); break;
    case 4: row[x >> 1] |= uint8_t((index & 15) << ((x & 1) ? 0 : 4)); break;
    default: row[x >> 3] |= uint8_t((index & 1) << (7 - (x & 7))); break;
    }
}

orv::RgbColour Entry(const HDIB& image, int i) {
    const uint8_t* quad = image.Data() + orv::DibHeaderSize(image) + 4 * i;
    return {quad[2], quad[1], quad[0]};
}

// The decoded image must be the written one, with `table` as its colour table.
void ExpectSame(const HDIB& got, const HDIB& written, const std::vector<orv::RgbColour>& table) {
    if (!got || orv::DibWidth(got) != orv::DibWidth(written) || orv::DibHeight(got) != orv::DibHeight(written) ||
        orv::DibBitCount(got) != orv::DibBitCount(written))
        std::abort();
    for (int i = 0; i < int(table.size()); ++i)
        if (!(Entry(got, i) == table[size_t(i)])) std::abort();
    for (int y = 0; y < orv::DibHeight(got); ++y)
        for (int x = 0; x < orv::DibWidth(got); ++x)
            if (IndexAt(got, x, y) != IndexAt(written, x, y)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 7) return 0;
    const uint8_t choices = data[0];
    const int bits = (choices & 3) == 0 ? 1 : (choices & 3) == 1 ? 4 : 8;
    const bool interlace = choices & 4, recorded = choices & 8, transparency = choices & 16;
    const bool twoFrames = choices & 32, otherSize = choices & 64;
    const int width = 1 + data[1];
    const int height = 1 + data[2] % 64;
    const int entries = 1 << bits;

    size_t pos = 7;
    uint32_t state = 2166136261u;
    for (size_t i = 0; i < size; ++i) state = (state ^ data[i]) * 16777619u;
    auto next = [&] {
        if (pos < size) return data[pos++];
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return uint8_t(state >> 24);
    };

    HDIB image = orv::DibCreate(width, height, bits);
    uint8_t* quad = image.Data() + orv::kDibHeaderBytes;
    std::vector<orv::RgbColour> table(static_cast<size_t>(entries));
    for (auto& c : table) c = {next(), next(), next()};
    for (int i = 0; i < entries; ++i) {
        quad[4 * i] = table[size_t(i)].blue;
        quad[4 * i + 1] = table[size_t(i)].green;
        quad[4 * i + 2] = table[size_t(i)].red;
    }
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) SetIndex(image, x, y, next() & (entries - 1));

    if (twoFrames) {
        HDIB right = orv::DibCreate(otherSize ? width + 1 : width, height, bits);
        for (int y = 0; y < orv::DibHeight(right); ++y)
            for (int x = 0; x < orv::DibWidth(right); ++x) SetIndex(right, x, y, next() & (entries - 1));
        const std::vector<uint8_t> file = orv::GifEncodeTwoFrames(image, right, data[3], "pair");
        if (otherSize) {
            if (!file.empty()) std::abort();
            return 0;
        }
        HDIB first, second;
        if (orv::GifLoadTwoFramesMemory(file.data(), file.size(), first, second, nullptr) != 2) std::abort();
        ExpectSame(first, image, table);
        ExpectSame(second, right, table);
        return 0;
    }

    // The entry that stood for transparency: the recorded index inside the table, else the first entry
    // of the recorded colour. It is written white, and as the transparent index when asked; the reader
    // puts its key colour there.
    orv::LoadInfo last;
    last.transparent = recorded;
    last.transparentIndex = data[3] == 255 ? 1000 : data[3];
    last.transparentColour = {data[4], data[5], data[6]};
    int transparent = -1;
    if (recorded) {
        if (last.transparentIndex < entries) {
            transparent = last.transparentIndex;
        } else {
            for (int i = 0; i < entries && transparent < 0; ++i)
                if (table[size_t(i)] == last.transparentColour) transparent = i;
        }
    }
    orv::LoadOptions options;
    options.keyColour = {1, 3, 2};
    std::vector<orv::RgbColour> expected = table;
    if (transparent >= 0)
        expected[size_t(transparent)] = transparency ? options.keyColour : orv::RgbColour{255, 255, 255};

    const std::string comment(size % 300, 'c');
    const std::vector<uint8_t> file = orv::GifEncode(image, &last, transparency, interlace, comment);
    orv::LoadInfo info;
    const HDIB back = orv::GifLoadMemory(file.data(), file.size(), &info, options);
    ExpectSame(back, image, expected);
    const bool written = transparency && transparent >= 0;
    if (info.interlaced != interlace || info.transparent != written ||
        (written && info.transparentIndex != transparent))
        std::abort();
    return 0;
}
