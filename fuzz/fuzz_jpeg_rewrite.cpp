// The segment rewriter and the EXIF segment editor on arbitrary bytes: every rewrite mode, with the
// file's own EXIF segment as the one to put back, then every in-place edit of that segment. Nothing
// may be read or written outside the data, and a rewrite that succeeds must give a file the walker
// accepts again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "formats/exif/exif_edit.h"
#include "formats/jpeg/jpeg_rewrite.h"
#include "formats/jpeg/jpeg_segments.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using orv::JpegRewriteMode;
    std::vector<uint8_t> segment = orv::ExifSegmentOf(data, size);
    const std::vector<uint8_t> comment = {'c', 'o', 'm'};
    for (JpegRewriteMode mode : {JpegRewriteMode::SetComment, JpegRewriteMode::PutExif, JpegRewriteMode::CleanThumbnail,
                                 JpegRewriteMode::DeleteExif, JpegRewriteMode::SaveExif, JpegRewriteMode::RestoreExif,
                                 JpegRewriteMode::Compact}) {
        const bool putsExif = mode == JpegRewriteMode::PutExif || mode == JpegRewriteMode::RestoreExif;
        std::vector<uint8_t> out, saved;
        if (orv::JpegRewriteBytes(data, size, mode, putsExif ? segment : comment, out, &saved) != orv::kRewriteOk)
            continue;
        const orv::JpegSegmentList again = orv::JpegWalkSegments(out.data(), out.size(), orv::JpegWalkStop::AtFirstScan);
        if (again.end == orv::JpegWalkEnd::NotJpeg) std::abort();
    }
    orv::ExifLayout layout;
    orv::ExifLocate(segment, layout);
    orv::ExifPatchOrientation(segment, 1);
    orv::ExifPatchPixelSize(segment, 70000, 300);
    const std::vector<uint8_t> thumbnail = orv::ExifThumbnailBytes(segment);
    orv::ExifReplaceThumbnail(segment, std::vector<uint8_t>(thumbnail.size() / 2 + 1, 0xAB));
    return 0;
}
