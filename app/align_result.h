// What the window of automatic alignment results shows: each value as text, in the program's formats.
#pragma once

#include <string>

#include "align/auto_align.h"

namespace orv {

struct AlignResultTexts {
    std::string rotation[2];      // left, right: "1.5 deg."
    std::string size[2];          // "-0.3 %"
    std::string perspectiveV[2];  // degrees, as the rotation
    std::string perspectiveH[2];
    std::string vertical;         // the vertical shift: "-4 Pixels"
    std::string horizontal;       // the horizontal shift
    std::string depth;            // "1/36(90/3264)", with " -> 1/25" when the window rule limited it; or empty
    std::string meanError;        // the mean vertical error left: "0.312500 Pixels"
    std::string barrel;           // "1.5 "
};

// `windowMode` is the stereo-window rule the run used, W the left image's width.
AlignResultTexts FormatAlignResult(const AutoAlignOutcome& outcome, int W, int windowMode);

}  // namespace orv
