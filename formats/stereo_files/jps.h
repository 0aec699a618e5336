// The JPS stereo header: an APP3 segment "_JPSJPS_" that tells how a JPEG holds its two views (side
// by side, over/under, interleaved rows, an anaglyph, or one view), which view comes first and whether
// the views are squeezed. A JPS file without one is taken by the format's convention: side by side,
// the right view in the left half.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace orv {

struct JpsHeader {
    enum Layout : uint8_t { Interleaved = 1, SideBySide = 2, OverUnder = 3, Anaglyph = 4 };
    enum MonoView : uint8_t { BothEyes = 0, LeftEye = 1, RightEye = 2 };
    bool stereo = true;
    uint8_t layout = SideBySide;  // a Layout for a stereo picture, a MonoView for one view
    bool leftFirst = false;       // the left view is in the left half, the top half or the first row
    bool halfWidth = false;       // each view squeezed to half its width
    bool halfHeight = false;      // each view squeezed to half its height
    uint8_t separation = 0;       // the separation the maker chose, in pixels
};

// The header of the first APP3 "_JPSJPS_" segment of a JPEG image; nothing when there is none or its
// descriptor is cut short.
std::optional<JpsHeader> JpsReadHeader(const uint8_t* jpeg, size_t size);

// The whole APP3 segment (marker to end) that describes `header`, with an empty comment.
std::vector<uint8_t> JpsHeaderSegment(const JpsHeader& header);

}  // namespace orv
