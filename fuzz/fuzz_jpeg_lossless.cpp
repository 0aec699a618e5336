// The lossless transforms on arbitrary bytes: every turn, flip and a crop whose region comes from the
// input's last bytes. A result or a reason, never a crash; a result is itself a JPEG whose header reads.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "formats/jpeg/jpeg_lossless.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orv;
    JpegReadHeaderInfo(data, size);
    const LosslessOp ops[] = {LosslessOp::Rotate90, LosslessOp::Rotate180, LosslessOp::Rotate270,
                              LosslessOp::FlipHorizontal, LosslessOp::FlipVertical, LosslessOp::Crop};
    const auto byte = [&](size_t back) { return size > back ? int(data[size - 1 - back]) : 0; };
    for (const LosslessOp op : ops) {
        LosslessRequest request;
        request.op = op;
        request.copyMarkers = byte(0) & 1;
        request.x = byte(1), request.y = byte(2), request.width = byte(3) + 1, request.height = byte(4) + 1;
        std::string error;
        const std::vector<uint8_t> out = JpegTransformBytes(data, size, request, JpegSettings(), &error);
        if (out.empty() == error.empty()) std::abort();  // a result, or a reason
        if (!out.empty() && !JpegReadHeaderInfo(out.data(), out.size())) std::abort();
    }
    return 0;
}
