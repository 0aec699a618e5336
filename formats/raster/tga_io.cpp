// TGA: the exchange format of the external colour matcher. Only true-colour files of 24 or 32 bits,
// uncompressed (type 2) or run-length coded (type 10), are read; the writer makes uncompressed 24-bit
// files with the rows bottom-up.
#include "formats/raster/tga_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "formats/load_info.h"
#include "base/file_bytes.h"
#include "base/atomic_file.h"
#include "base/progress.h"
#include "base/prompt.h"
#include "base/strings.h"

namespace orv {

namespace {

constexpr size_t kHeaderBytes = 18;
constexpr int kTypeTrueColour = 2;
constexpr int kTypeRunLength = 10;
constexpr uint8_t kTopDown = 0x20;
// Bytes per write when saving; progress is reported per row in any case.
constexpr size_t kPiece = size_t(1) << 20;

HDIB Decode(const uint8_t* data, size_t size, LoadInfo& info) {
    if (size < kHeaderBytes) return {};
    const uint8_t* h = data;
    const int idLength = h[0];
    const int mapType = h[1];
    const int type = h[2];
    const int width = ReadLE16(h + 12);
    const int height = ReadLE16(h + 14);
    const int depth = h[16];
    const bool topDown = (h[17] & kTopDown) != 0;
    if (mapType != 0 || (type != kTypeTrueColour && type != kTypeRunLength)) return {};
    if (depth != 24 && depth != 32) return {};
    if (width < 1 || height < 1) return {};
    const uint64_t pixels = uint64_t(width) * uint64_t(height);
    if (pixels > kMaxLoadPixels) return {};

    const size_t bpp = size_t(depth) / 8;
    const size_t start = kHeaderBytes + size_t(idLength);
    if (start > size) return {};
    const uint64_t available = size - start;
    // The data must be there before memory is taken for the image: raw pixels in full, or at least
    // one packet per 128 pixels of run-length data.
    const uint64_t needed = type == kTypeTrueColour ? pixels * bpp : (pixels + 127) / 128 * (1 + bpp);
    if (needed > available) return {};

    HDIB image = DibCreate(width, height, 24);
    if (!image) return {};
    const uint8_t* in = data + start;
    const uint8_t* const end = data + size;
    // Pixels of a run-length packet still to come: a repeated one or raw ones. Packets may run over
    // the end of a row into the next; a packet longer than the pixels left is cut there.
    int runLeft = 0;
    bool repeat = false;
    for (int row = 0; row < height; ++row) {
        uint8_t* out = DibRow(image, topDown ? height - 1 - row : row);
        if (type == kTypeTrueColour) {
            for (int x = 0; x < width; ++x, in += bpp) {
                out[3 * x] = in[0];
                out[3 * x + 1] = in[1];
                out[3 * x + 2] = in[2];
            }
        } else {
            for (int x = 0; x < width;) {
                if (runLeft == 0) {
                    if (in == end) return {};
                    repeat = (*in & 0x80) != 0;
                    runLeft = (*in & 0x7F) + 1;
                    ++in;
                    if (repeat && size_t(end - in) < bpp) return {};
                }
                if (repeat) {
                    // One pixel for the rest of the run on this row.
                    const int n = std::min(runLeft, width - x);
                    for (int k = 0; k < n; ++k, ++x) {
                        out[3 * x] = in[0];
                        out[3 * x + 1] = in[1];
                        out[3 * x + 2] = in[2];
                    }
                    runLeft -= n;
                    if (runLeft == 0) in += bpp;
                } else {
                    const int n = std::min(runLeft, width - x);
                    if (size_t(end - in) < size_t(n) * bpp) return {};
                    for (int k = 0; k < n; ++k, ++x, in += bpp) {
                        out[3 * x] = in[0];
                        out[3 * x + 1] = in[1];
                        out[3 * x + 2] = in[2];
                    }
                    runLeft -= n;
                }
            }
        }
        ReportProgress(kReading, ProgressPercent(uint64_t(row) + 1, uint64_t(height)));
    }
    info.sourceBits = 24;
    info.sourceWidth = width;
    info.sourceHeight = height;
    return image;
}

}  // namespace

HDIB TgaLoadMemory(const uint8_t* data, size_t size, LoadInfo* info) {
    LoadInfo found;
    HDIB image = data ? Decode(data, size, found) : HDIB();
    if (!image) found = LoadInfo();
    if (info) *info = found;
    return image;
}

HDIB TgaLoad(const std::string& path, LoadInfo* info) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) {
        if (info) *info = LoadInfo();
        return {};
    }
    return TgaLoadMemory(bytes.data(), bytes.size(), info);
}

bool TgaSave(Prompt* prompt, const std::string& path, const HDIB& image) {
    if (!image) return false;
    // Indexed images go out as the 24-bit pixels their colour table gives.
    HDIB expanded;
    const HDIB* source = DibAs24Bit(image, expanded);
    if (!source) return false;
    const int width = DibWidth(*source);
    const int height = DibHeight(*source);
    if (width < 1 || height < 1 || DibTotalSize(*source) > source->Size()) return false;

    AtomicFile file;
    if (!file.Open(path)) {
        if (prompt) prompt->Warning(path, LoadResString(2503));
        return false;
    }
    uint8_t header[kHeaderBytes] = {};
    header[2] = kTypeTrueColour;
    WriteLE16(header + 12, uint16_t(width));
    WriteLE16(header + 14, uint16_t(height));
    header[16] = 24;
    header[17] = 0;  // bottom-left origin: the rows go out as the image stores them
    if (!file.Write(header, sizeof header)) return false;

    // The image's rows are padded to four bytes, the file's are not: gather whole rows into pieces.
    const size_t rowBytes = size_t(width) * 3;
    const int rowsPerPiece = int(std::max<size_t>(1, kPiece / rowBytes));
    std::vector<uint8_t> piece(rowBytes * size_t(std::min(rowsPerPiece, height)));
    for (int y0 = 0; y0 < height; y0 += rowsPerPiece) {
        const int n = std::min(rowsPerPiece, height - y0);
        for (int k = 0; k < n; ++k) std::memcpy(piece.data() + rowBytes * size_t(k), DibRow(*source, y0 + k), rowBytes);
        if (!file.Write(piece.data(), rowBytes * size_t(n))) return false;
        for (int k = 0; k < n; ++k) ReportProgress(kWriting, ProgressPercent(uint64_t(y0 + k) + 1, uint64_t(height)));
    }
    return file.Commit();
}

}  // namespace orv
