// Writing JPEG files: the one encoder every JPEG the program writes goes through, and the variant that
// searches the largest quality fitting a size limit.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/dib.h"

namespace orv {

class Prompt;

// What the pixels become: one grey channel, colour, or an anaglyph (colour kept without chroma
// subsampling, or stored in RGB when the settings ask for it, so that no colour bleeds into the other eye).
enum class JpegKind { Grey = 0, Colour = 1, AnaglyphColour = 2 };

// What the save dialog and batch jobs set; each caller owns its copy.
struct JpegSettings {
    int subsampling = 0;      // 0: 2x2, 1: 1 horizontal x 2 vertical, 2: 2x1, 3: 1x1 (luminance factors)
    bool noGhostRgb = false;  // anaglyphs stored in RGB without conversion ("NoghostRGB")
    // The camera EXIF the frames of a multi-picture file get when they have none: a Nintendo 3DS's
    // ("nMpotype" 1) rather than a Fujifilm's.
    bool nintendoTemplates = false;
};

// Encodes a 24-bit image to JPEG bytes in memory (no file); empty on failure. The quality is clamped to
// 1..100; a subsampling value outside 0..3 counts as 0.
// `metadata` (may be null) as for JpegSave.
std::vector<uint8_t> JpegEncode(const HDIB& image, JpegKind kind, int quality, const JpegSettings& s,
                                const std::vector<uint8_t>* metadata = nullptr);

// Writes the JPEG file: beside the target, renamed over it on success (an old file stays whole on failure);
// a box (text 2503, caption the path) when the file cannot be created. `exif` (may be null) holds the
// metadata segments that go into the file as it is written, right after its start: the EXIF segment,
// then any others (ICC profile, XMP, IPTC, a JPS header), each whole with its marker and length;
// bytes that are not such segments are left out. True on success.
bool JpegSave(Prompt* prompt, const std::string& path, const HDIB& image, JpegKind kind, int quality,
              const JpegSettings& s, const std::vector<uint8_t>* exif = nullptr);

// The largest quality whose file fits in maxBytes, by a bisection over the quality (from 60, at most 30
// trials, trials encoded in memory), counting the `exif` segments when they are given; *usedQuality (may be
// null) receives the quality written. When no quality fits, the file is written at quality 1 all the
// same, larger than the limit. True on success.
bool JpegSaveToSize(Prompt* prompt, const std::string& path, const HDIB& image, JpegKind kind, uint64_t maxBytes,
                    const JpegSettings& s, int* usedQuality, const std::vector<uint8_t>* exif = nullptr);

// The same search in memory: the bytes written at the quality found (quality 1 when none fits), empty on
// failure.
std::vector<uint8_t> JpegEncodeToSize(const HDIB& image, JpegKind kind, uint64_t maxBytes, const JpegSettings& s,
                                      int* usedQuality);

// A picture encoded in horizontal strips that can be made at the same time, each by its own
// encoder, then joined into one baseline JPEG: every strip has a restart marker after each row of
// blocks and, but for the last, a height that is a multiple of kJpegStripRows, so that the joined
// bytes are those one encoder with the same restart markers would write.
constexpr int kJpegStripRows = 128;

// A strip's bytes, in the block its encoder wrote them to.
struct JpegStrip {
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0;
};

class JpegStripEncoder {
public:
    JpegStripEncoder();
    ~JpegStripEncoder();
    JpegStripEncoder(const JpegStripEncoder&) = delete;
    JpegStripEncoder& operator=(const JpegStripEncoder&) = delete;

    // One strip of `width` x `height` pixels, encoded as JpegEncode would (kind, quality, settings).
    bool Start(int width, int height, JpegKind kind, int quality, const JpegSettings& s);
    // The next `count` rows, blue-green-red, top row first.
    bool Write(const uint8_t* const* rows, int count);
    // The strip as a JPEG of its own; empty unless every row was written.
    JpegStrip Finish();

    struct State;

private:
    std::unique_ptr<State> state_;
};

// The strips, top first, as one JPEG of `height` rows (their heights summed); empty when one is not
// a strip of that encoder.
std::vector<uint8_t> JpegJoinStrips(const std::vector<JpegStrip>& strips, int height);

// Writes the joined strips as JpegSave writes a file, with the `exif` segments after the start, piece
// by piece rather than joined in memory first.
bool JpegSaveStrips(Prompt* prompt, const std::string& path, const std::vector<JpegStrip>& strips, int height,
                    const std::vector<uint8_t>* exif = nullptr);

// Top-down RGB rows without padding (width x 3 bytes each), for callers that need them; empty when the
// image is not a 24-bit one.
std::vector<uint8_t> JpegPrepareRows(const HDIB& image);

}  // namespace orv
