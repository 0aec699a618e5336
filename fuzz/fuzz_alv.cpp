// Alignment value files on arbitrary bytes: values read must lie in their ranges, a refusal must say
// why on one line, and what the writer makes of values read must read back as the same values.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "align/alignment_file.h"

namespace {

bool SideInRange(const orv::SideAlignment& s) {
    return std::abs(s.rotation) <= 900 && std::abs(s.size) <= 1000 && std::abs(s.perspectiveV) <= 900 &&
           std::abs(s.perspectiveH) <= 900 && std::abs(s.barrel) <= 900 && std::abs(s.perspectiveShift) <= 100;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    orv::AlignmentValues current;
    current.left.rotation = 123;
    current.offsetX = -7;
    for (bool skipStarFields : {true, false}) {
        std::string error;
        const std::optional<orv::AlignmentValues> v = orv::ParseAlignmentValues(text, current, &error, skipStarFields);
        if (!v) {
            if (error.empty() || error.find_first_of("\r\n") != std::string::npos) std::abort();
            continue;
        }
        if (!SideInRange(v->left) || !SideInRange(v->right) || v->focalLength < 8 || v->focalLength > 300 ||
            v->canvasGrowth < 0 || v->canvasGrowth > 20)
            std::abort();
        const std::optional<orv::AlignmentValues> again =
            orv::ParseAlignmentValues(orv::AlignmentValuesText(*v), orv::AlignmentValues(), nullptr);
        if (!again || !(*again == *v)) std::abort();
    }
    return 0;
}
