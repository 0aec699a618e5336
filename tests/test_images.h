// Small images of known content for the tests.
#pragma once

#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "base/prompt.h"

#include "image/dib.h"

namespace orv::test {

// Colour as 0xRRGGBB.
inline uint32_t PixelAt(const HDIB& image, int x, int y) {  // y counted from the bottom row
    const uint8_t* p = DibRow(image, y) + 3 * x;
    return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
}

inline void SetPixel(HDIB& image, int x, int y, uint32_t rgb) {
    uint8_t* p = DibRow(image, y) + 3 * x;
    p[0] = uint8_t(rgb);
    p[1] = uint8_t(rgb >> 8);
    p[2] = uint8_t(rgb >> 16);
}

// A 24-bit image whose pixel (x, y from the bottom) is colour(x, y).
inline HDIB MakeImage(int w, int h, const std::function<uint32_t(int, int)>& colour) {
    HDIB image = DibCreate(w, h, 24);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) SetPixel(image, x, y, colour(x, y));
    return image;
}

// A colour that tells which image, column and row a pixel came from.
inline uint32_t Tag(int side, int x, int y) { return uint32_t(side) << 20 | uint32_t(x & 0x3FF) << 10 | uint32_t(y & 0x3FF); }

// A grey scene of discs of many sizes and greys on a smooth ground, with detail for feature matching
// and no repeating pattern; `dx` and `dy` move the whole scene right and down (rows from the top).
inline HDIB DiscScene(int width, int height, int dx = 0, int dy = 0) {
    struct Disc {
        int x, y, r;
        uint32_t grey;
    };
    std::vector<Disc> discs;
    uint32_t state = 12345;
    auto next = [&](int n) {
        state = state * 1664525u + 1013904223u;
        return int((state >> 8) % uint32_t(n));
    };
    for (int i = 0; i < width * height / 920; ++i)
        discs.push_back({next(width), next(height), 3 + next(12), uint32_t(next(256))});
    return MakeImage(width, height, [&](int x, int yFromBottom) {
        const int sx = x - dx, sy = height - 1 - yFromBottom - dy;
        uint32_t grey = 100 + uint32_t(std::clamp(sx, 0, width) / 20);
        for (const Disc& d : discs)
            if ((sx - d.x) * (sx - d.x) + (sy - d.y) * (sy - d.y) <= d.r * d.r) grey = d.grey;
        return grey * 0x010101u;
    });
}

// Caps the size of files this process writes, so that a write fails part-way through.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old_);
        rlimit limit = old_;
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old_); }

private:
    rlimit old_{};
};

// A prompt that records the boxes it was asked to show.
class RecordingPrompt : public Prompt {
public:
    void Warning(const std::string& caption, const std::string& text) override {
        captions.push_back(caption);
        texts.push_back(text);
    }
    std::vector<std::string> captions, texts;
};

// A whole file's bytes (empty when it cannot be read), and a file written with these bytes.
std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// What a shell command prints on its standard output (its errors are dropped), or on both outputs.
std::string Shell(const std::string& command);
std::string ShellWithErrors(const std::string& command);

// A fresh empty folder for one test, removed with everything in it when the test program ends.
std::string TempDir();

// The folder of real camera files: $ORVELLE_CORPUS, else "shared/corpus" beside the checkout.
std::string CorpusDir();
// What a test that needs it says when it skips without it.
inline constexpr const char* kNoCorpus =
    "no corpus of camera files: set ORVELLE_CORPUS, or put shared/corpus beside the checkout";

}  // namespace orv::test
