// Where each image of a pair is cut: four non-negative pixel counts. The left image is used from
// column leftSkipX and row leftSkipY, the right image from column rightSkipX and row rightSkipY (rows
// counted from the bottom, as stored), both for W - leftSkipX - rightSkipX columns and
// H - leftSkipY - rightSkipY rows.
#pragma once

#include <cstdint>

namespace orv {

struct SideCrop {
    int32_t rightSkipX = 0;
    int32_t rightSkipY = 0;
    int32_t leftSkipX = 0;
    int32_t leftSkipY = 0;

    bool operator==(const SideCrop&) const = default;
};

}  // namespace orv
