#include "app/align_result.h"

#include <cstdlib>

#include "base/strings.h"

namespace orv {

namespace {

// Tenths as "%d.%d" with the sign in front, so that -0.5 keeps its minus.
std::string Tenths(int v, const char* unit) {
    return FormatText("%s%d.%d%s", v < 0 ? "-" : "", std::abs(v) / 10, std::abs(v) % 10, unit);
}

}  // namespace

AlignResultTexts FormatAlignResult(const AutoAlignOutcome& outcome, int W, int windowMode) {
    const AlignmentValues& v = outcome.values;
    AlignResultTexts t;
    const SideAlignment* sides[2] = {&v.left, &v.right};
    for (int k = 0; k < 2; ++k) {
        t.rotation[k] = Tenths(sides[k]->rotation, " deg.");
        t.size[k] = Tenths(sides[k]->size, " %");
        t.perspectiveV[k] = Tenths(sides[k]->perspectiveV, " deg.");
        t.perspectiveH[k] = Tenths(sides[k]->perspectiveH, " deg.");
    }
    // The shifts as the picture moves: the offsets' opposites.
    t.vertical = FormatText("%d Pixels", -v.offsetY);
    t.horizontal = FormatText("%d Pixels", -v.offsetX);
    const int range = outcome.nearFarRange;
    if (range > 0) {
        t.depth = FormatText("1/%d(%d/%d)", W / range, range, W);
        if (W / 25 < range && windowMode == 1) t.depth += " -> 1/25";
    }
    t.meanError = FormatText("%f Pixels", outcome.meanVerticalError);
    t.barrel = Tenths(v.left.barrel, " ");
    return t;
}

}  // namespace orv
