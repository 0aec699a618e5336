// DAS container parsing and the "3Dpic" rewrap on arbitrary bytes: every part found must lie inside
// the data, and a rewrap that succeeds must start with the fixed head and walk as a JPEG again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

#include "formats/stereo_files/das.h"
#include "formats/stereo_files/jpeg_3dpic.h"
#include "formats/jpeg/jpeg_segments.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    for (size_t limit : {size_t(4), size_t(2)}) {
        const std::optional<orv::DasFile> das = orv::DasParse(data, size, limit);
        if (!das) break;
        if (das->parts.size() > limit) std::abort();
        uint64_t previousEnd = orv::kDasHeaderBytes;
        for (const orv::DasPart& part : das->parts) {
            if (part.length == 0 || part.offset < previousEnd + 4 || part.offset > size || part.length > size - part.offset)
                std::abort();
            previousEnd = part.offset + part.length;
        }
        for (const std::string* name : {&das->left.name, &das->right.name}) {
            if (name->size() > orv::kDasNameBytes) std::abort();
            const std::string plain = orv::DasPlainName(*name);
            if (!plain.empty() && (plain == ".." || plain.find('/') != std::string::npos)) std::abort();
        }
    }
    const std::vector<uint8_t> pic = orv::Jpeg3DPicBytes(data, size);
    if (!pic.empty()) {
        if (pic.size() < orv::k3DPicHeadBytes || std::memcmp(pic.data(), orv::Jpeg3DPicHead(), orv::k3DPicHeadBytes) != 0)
            std::abort();
        const orv::JpegSegmentList again = orv::JpegWalkSegments(pic.data(), pic.size(), orv::JpegWalkStop::AtFirstScan);
        if (again.end != orv::JpegWalkEnd::StartOfScan) std::abort();
    }
    return 0;
}
