// DAS files: a stereo pair kept as one file. A 346-byte little-endian header (sizes, the alignment, the
// two source names and their file times) is followed by four parts, each a 32-bit length and its
// bytes: the left thumbnail, the right thumbnail, the left source file and the right source file, the
// sources byte for byte as they were. The older container ("IO", names ending "ios") has the same
// header; its parts are found by their JFIF signature instead of the length chain.
//
// Every length and offset is checked against the bytes in 64-bit arithmetic before use: a damaged
// file gives "not found", never a read outside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "image/dib.h"

namespace orv {

inline constexpr size_t kDasHeaderBytes = 346;
inline constexpr size_t kDasNameBytes = 128;
// Thumbnail-only reading looks at no more than this past the header.
inline constexpr size_t kDasThumbnailWindow = 65535;

enum DasPartIndex : size_t { kDasLeftThumbnail = 0, kDasRightThumbnail = 1, kDasLeftSource = 2, kDasRightSource = 3 };

// One embedded file: where its bytes start in the DAS file (past its 4-byte length) and how many.
struct DasPart {
    uint64_t offset = 0;
    uint64_t length = 0;
};

// One side as the header records it.
struct DasSource {
    uint32_t width = 0;
    uint32_t height = 0;
    std::string name;  // the stored bytes up to the first zero within 128; never trusted as a path
    // Windows file times, 100 ns ticks since 1601-01-01 UTC; 0 when unknown.
    uint64_t created = 0, accessed = 0, written = 0;
};

struct DasFile {
    bool older = false;  // the "IO" container
    int32_t alignX = 0;  // horizontal alignment position (the pair's offsetX is its negative)
    int32_t alignY = 0;  // vertical alignment position (the pair's offsetY)
    DasSource left, right;
    std::vector<DasPart> parts;  // in file order, as many as were found (at most 4)
};

// Reads the header and locates up to `maxParts` embedded files. Nothing when the first two bytes are
// not "DA" or "IO" or the header is short; a chain that breaks (a length past the end, or a zero
// length) just ends the list, so callers check how many parts they got.
std::optional<DasFile> DasParse(const uint8_t* data, size_t size, size_t maxParts = 4);

// The whole file in memory: header fields of `file` (its parts are ignored) and the four parts in
// order. Empty when a part is larger than a 32-bit length can say.
std::vector<uint8_t> DasAssemble(const DasFile& file, const std::vector<uint8_t>& leftThumbnail,
                                 const std::vector<uint8_t>& rightThumbnail, const std::vector<uint8_t>& leftSource,
                                 const std::vector<uint8_t>& rightSource);

// A stored name that can be used as a file name inside a chosen folder: not empty, not "." or "..",
// no "/" or "\", no control characters. Empty when the name is not such a plain name.
std::string DasPlainName(const std::string& stored);

// Windows file time <-> Unix time (seconds, nanoseconds). A Unix time before 1601 gives 0, and 0
// (unknown) gives false.
uint64_t DasFileTime(int64_t seconds, int64_t nanoseconds);
bool DasUnixTime(uint64_t fileTime, int64_t& seconds, int64_t& nanoseconds);

// Takes the two source files (or, with `thumbnailOnly`, only the left thumbnail, read from the first
// 64 KiB after the header) out of a DAS file into `folder` as "TMP00.JPG" and "TMP01.JPG", whatever
// they hold. 3 on success, 0 on any failure. `info` (may be null) receives the header and the parts.
int DasExtract(const std::string& path, const std::string& folder, bool thumbnailOnly, DasFile* info = nullptr);

// The two source images side by side in one 24-bit image (each read as BMP, else as JPEG); when
// their sizes differ, each is first put at the top-left corner of a black canvas of the larger width
// and height. Empty on failure. `info` (may be null) receives the header and the parts.
HDIB DasLoad(const std::string& path, DasFile* info = nullptr);
// The same two images, each on its own: what the stereo opener takes, with nothing to cut.
bool DasLoadPair(const std::string& path, HDIB& left, HDIB& right, DasFile* info = nullptr);
bool DasLoadPairMemory(const uint8_t* data, size_t size, HDIB& left, HDIB& right, DasFile* info = nullptr);

// Writes the DAS file at `path` from a left and a right source file (BMP or JPEG, stored unchanged)
// and the alignment position. A left file whose name ends in "ios" is an older container: its two
// source files are used instead, named after it with "_L.JPG" and "_R.JPG". The file is built
// beside the target and renamed over it only when complete. False on failure.
bool DasWrite(const std::string& path, const std::string& leftFile, const std::string& rightFile, int32_t alignX,
              int32_t alignY);

// Asks the user an OK/Cancel question (caption, text); true for OK.
using DasAsk = std::function<bool(const std::string& caption, const std::string& text)>;

enum class DasRestoreMode {
    Folders = 1,  // into two folders, under the stored names, with the stored file times
    Paths = 2,    // to two given file paths
};

// Writes the two source files of a DAS file back out. In folder mode a stored name that is not a plain
// file name is replaced by "restored_L" / "restored_R" with the extension its content calls for.
// An output that exists is replaced only when `ask` (text 2512, the output path as caption) says
// OK; without `ask` it is not replaced. False on any failure and on Cancel.
bool DasRestore(const std::string& path, const std::string& leftOut, const std::string& rightOut, DasRestoreMode mode,
                const DasAsk& ask = {});

// Replaces the alignment position stored in a DAS file, in place, holding a write lock on it while
// it does so. False when the file is not a DAS file or cannot be written.
// The same from two image files in memory (JPEG or BMP bytes), stored under `name` with `date` (Unix
// seconds) as all three file times: no file is written but the container.
struct DasFrame {
    std::vector<uint8_t> bytes;
    std::string name;
    int64_t date = 0;
};
bool DasWriteFrames(const std::string& path, const DasFrame& left, const DasFrame& right, int32_t alignX,
                    int32_t alignY);

bool DasWriteAlignment(const std::string& path, int32_t alignX, int32_t alignY);

}  // namespace orv
