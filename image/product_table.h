// T[a][b] = a * b / 255 (integer division): the bilinear blends of the scalers and the warps are
// built from these products only, so that they stay exact integers.
#pragma once

#include <array>
#include <cstdint>

namespace orv {

// 256 x 256 entries; row a starts at a * 256.
inline const uint8_t* ProductTable() {
    static const std::array<uint8_t, 256 * 256> table = [] {
        std::array<uint8_t, 256 * 256> t{};
        for (int a = 0; a < 256; ++a)
            for (int b = 0; b < 256; ++b) t[size_t(a * 256 + b)] = uint8_t(a * b / 255);
        return t;
    }();
    return table.data();
}

}  // namespace orv
