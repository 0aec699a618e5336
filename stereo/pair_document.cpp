/*
 * Opens one or two files into a PairDocument and exchanges its sides. Two files, or one file that
 * does not hold a pair, are decoded as plain images in parallel. A one-file pair is cut by
 * StereoLoadMemory, and each side is moved over with its source metadata, the recorded offsets and
 * the JPEG head of the frame it came from. Every failure resets the document, so a caller never
 * sees a half-opened pair.
 */
#include "stereo/pair_document.h"

#include <utility>

#include "base/file_bytes.h"
#include "formats/image_load.h"
#include "image/parallel.h"
#include "formats/jpeg/jpeg_metadata.h"
#include "formats/jpeg/jpeg_segments.h"
#include "stereo/stereo_pair.h"

namespace orv {

std::vector<uint8_t> JpegHead(const uint8_t* data, size_t size) {
    // Anything that does not start with the SOI marker gets an empty head, so files that are not
    // JPEG carry no metadata.
    if (size < 3 || data[0] != 0xFF || data[1] != kJpegSoi) return {};
    const JpegSegmentList list = JpegWalkSegments(data, size, JpegWalkStop::AtFirstScan);
    return std::vector<uint8_t>(data, data + size_t(list.endOffset));
}

std::vector<uint8_t> SideHead(const std::vector<uint8_t>& bytes, int frame) {
    // Frame 1 asks for the second image. SourceJpegImage gives that JPEG's span within the bytes,
    // and no span gives an empty head.
    const std::optional<JpegSpan> span = SourceJpegImage(bytes.data(), bytes.size(), frame == 1);
    if (!span) return {};
    return JpegHead(bytes.data() + span->offset, span->size);
}

void PairDocument::Swap() {
    std::swap(left, right);
    std::swap(alignment.left, alignment.right);
    // Negating keeps the same scene points aligned: +12 moved the old right image left, so once
    // the images trade places the new right image moves right, giving -12.
    alignment.offsetX = -alignment.offsetX;
    alignment.offsetY = -alignment.offsetY;
    alignment.swapped = !alignment.swapped;
}

OpenResult OpenPairDocument(const std::vector<std::string>& paths, std::optional<StereoFormat> format, PairDocument& doc,
                            std::string* failedPath) {
    doc = PairDocument();
    const auto unreadable = [&](const std::string& path) {
        if (failedPath) *failedPath = path;
        doc = PairDocument();
        return OpenResult::Unreadable;
    };
    if (paths.empty() || paths.size() > 2) return unreadable(std::string());
    std::vector<uint8_t> first;
    if (!ReadWholeFile(paths[0], first)) return unreadable(paths[0]);
    std::optional<StereoFileLayout> layout;
    if (paths.size() == 1) {
        // A format the caller gives is taken as left-first. Without one, the file's name and bytes
        // decide.
        layout = format ? std::optional<StereoFileLayout>(StereoFileLayout{*format, false})
                        : StereoLayoutOfBytes(paths[0], first.data(), first.size());
        if (layout && layout->format == StereoFormat::Single) layout.reset();
    }
    if (!layout) {
        DocumentSide* sides[2] = {&doc.left, &doc.right};
        std::vector<uint8_t> bytes[2];
        bytes[0] = std::move(first);
        if (paths.size() == 2 && !ReadWholeFile(paths[1], bytes[1])) return unreadable(paths[1]);
        // The two files decode side by side.
        ParallelTasks(int(paths.size()), [&](int i) {
            sides[i]->image = ImageLoadMemory(bytes[i].data(), bytes[i].size(), &sides[i]->source.info);
        });
        for (size_t i = 0; i < paths.size(); ++i) {
            // Checked only after both decodes have finished, in path order, so the first failing
            // path is the one reported.
            if (!sides[i]->image) return unreadable(paths[i]);
            sides[i]->source.path = paths[i];
            sides[i]->source.jpegHead = JpegHead(bytes[i].data(), bytes[i].size());
        }
        return OpenResult::Opened;
    }

    const std::string& path = paths[0];
    const std::vector<uint8_t>& bytes = first;
    StereoPair pair;
    // No alignment is applied here, so the file's offsets stay offsets and become the document's
    // below.
    if (!StereoLoadMemory(nullptr, path, bytes.data(), bytes.size(), pair, layout->format, false)) {
        // Decoding as a plain image separates a file no reader takes from one that reads but
        // cannot be cut as asked.
        if (!ImageLoadMemory(bytes.data(), bytes.size(), nullptr)) return unreadable(path);
        if (failedPath) *failedPath = path;
        doc = PairDocument();
        return OpenResult::CannotCut;
    }
    PairSide* from[2] = {&pair.Left(), &pair.Right()};
    DocumentSide* to[2] = {&doc.left, &doc.right};
    for (int i = 0; i < 2; ++i) {
        to[i]->image = std::move(from[i]->image);
        SideSource& source = to[i]->source;
        source.path = path;
        source.frame = i;
        source.info.fileType = from[i]->fileType;
        source.info.sourceBits = from[i]->sourceBits;
        source.info.sourceWidth = from[i]->sourceWidth;
        source.info.sourceHeight = from[i]->sourceHeight;
        source.info.comment = from[i]->comment;
        source.jpegHead = SideHead(bytes, i);
    }
    doc.alignment.offsetX = pair.offsetX;
    doc.alignment.offsetY = pair.offsetY;
    // A file that keeps its right view first (a JPS by its convention or header) is put the right way
    // round: the offsets and a swap then speak of the true pair.
    if (layout->rightFirst && doc.IsPair()) {
        // Unlike Swap, this leaves alignment.swapped false and does not exchange the side
        // alignments, so the corrected order counts as the order at opening.
        std::swap(doc.left, doc.right);
        doc.alignment.offsetX = -doc.alignment.offsetX;
        doc.alignment.offsetY = -doc.alignment.offsetY;
    }
    return OpenResult::Opened;
}

}  // namespace orv
