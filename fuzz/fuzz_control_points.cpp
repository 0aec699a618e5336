// Control-point files on arbitrary bytes: never more than 10000 pairs, every value finite and within
// ten image sides of the centre, none marked rejected, and the same pairs from the same bytes.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "align/control_points.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const int sizes[][2] = {{200, 100}, {1, 1}, {0, 0}, {65535, 3}};
    for (const auto& wh : sizes) {
        const std::vector<orv::ControlPoint> points = orv::ParseControlPoints(text, wh[0], wh[1]);
        if (points.size() > orv::kMaxControlPoints) std::abort();
        const double reach = 10.0 * std::max(wh[0], wh[1]);
        for (const orv::ControlPoint& p : points) {
            for (double v : {p.x, p.y, p.X, p.Y})
                if (!std::isfinite(v) || std::abs(v) > reach) std::abort();
            if (p.rejected) std::abort();
        }
        const std::vector<orv::ControlPoint> again = orv::ParseControlPoints(text, wh[0], wh[1]);
        if (again.size() != points.size()) std::abort();
        for (size_t i = 0; i < points.size(); ++i)
            if (again[i].x != points[i].x || again[i].y != points[i].y || again[i].X != points[i].X ||
                again[i].Y != points[i].Y)
                std::abort();
    }
    return 0;
}
