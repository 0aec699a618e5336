#include "stereo/sample_pair.h"

#include <algorithm>

#include "image/parallel.h"

namespace orv {

namespace {

struct Disc {
    int cx, cy, r;      // in the left view, rows from the top
    int disparity;      // shift to the left in the right view
    uint8_t b, g, rr;
};

void Paint(HDIB& image, const Disc (&discs)[3], bool right) {
    const int w = DibWidth(image);
    const int h = DibHeight(image);
    ParallelRows(h, w, [&](int y0, int y1) {
        for (int y = y0; y < y1; ++y) {
            const int top = h - 1 - y;  // rows are stored bottom-up
            uint8_t* row = DibRow(image, y);
            for (int x = 0; x < w; ++x) {
                // Far background: gradients with a fine checker, the same in both views.
                const bool check = ((x / 8) + (top / 8)) & 1;
                uint8_t b = uint8_t(64 + 128 * x / w + (check ? 16 : 0));
                uint8_t g = uint8_t(48 + 96 * top / h + (check ? 16 : 0));
                uint8_t r = uint8_t(32 + (check ? 24 : 0));
                for (const Disc& d : discs) {
                    const int dx = x - (d.cx - (right ? d.disparity : 0));
                    const int dy = top - d.cy;
                    if (int64_t(dx) * dx + int64_t(dy) * dy <= int64_t(d.r) * d.r) {
                        const bool ring = ((dx / 6 + dy / 6) & 1) != 0;
                        b = uint8_t(d.b - (ring ? 30 : 0));
                        g = uint8_t(d.g - (ring ? 30 : 0));
                        r = uint8_t(d.rr - (ring ? 30 : 0));
                    }
                }
                row[3 * x] = b;
                row[3 * x + 1] = g;
                row[3 * x + 2] = r;
            }
        }
    });
}

}  // namespace

std::pair<HDIB, HDIB> MakeSamplePair(int width, int height) {
    if (width < 16 || height < 16) return {};
    HDIB left = DibCreate(width, height, 24);
    HDIB right = DibCreate(width, height, 24);
    if (!left || !right) return {};
    const int s = std::min(width, height);
    // Far to near: the nearest disc is drawn last and shifts most.
    const Disc discs[3] = {
        {width / 4, height / 3, s / 5, width / 100, 200, 80, 40},
        {width / 2, height * 2 / 3, s / 6, width / 50, 40, 200, 60},
        {width * 3 / 4, height / 2, s / 7, width / 30, 50, 70, 230},
    };
    Paint(left, discs, false);
    Paint(right, discs, true);
    return {std::move(left), std::move(right)};
}

}  // namespace orv
