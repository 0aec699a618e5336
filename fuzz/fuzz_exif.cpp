// The EXIF reader on arbitrary bytes, both as a JPEG that may carry an "Exif" segment and as bare
// TIFF data: every entry of every IFD reachable from IFD0 (the chain, the EXIF, GPS and
// interoperability pointers) is read with its typed values; nothing may be read outside the data.
#include <cstddef>
#include <cstdint>

#include "formats/exif/exif_reader.h"

namespace {

void ReadEverything(const orv::TiffView& view) {
    volatile uint64_t sum = 0;
    auto readIfd = [&](const orv::ExifIfd& ifd) {
        for (const orv::ExifEntry& e : ifd.entries) {
            for (uint32_t i = 0; i < e.count && i < 8; ++i) {
                if (auto v = orv::ExifUnsigned(view, e, i)) sum = sum + *v;
                if (auto r = orv::ExifRational(view, e, i)) sum = sum + r->numerator;
            }
        }
    };
    for (const orv::ExifIfd& ifd : orv::ExifReadChain(view, view.firstIfd)) {
        readIfd(ifd);
        // Sub-IFDs: EXIF (0x8769), GPS (0x8825), interoperability (0xA005).
        for (uint16_t pointer : {uint16_t(0x8769), uint16_t(0x8825), uint16_t(0xA005)}) {
            const orv::ExifEntry* e = orv::ExifFind(ifd, pointer);
            if (!e) continue;
            const auto offset = orv::ExifUnsigned(view, *e);
            orv::ExifIfd sub;
            if (offset && orv::ExifReadIfd(view, *offset, sub)) readIfd(sub);
        }
    }
    orv::ExifBasics basics = orv::ExifReadBasics(view);
    sum = sum + basics.orientation;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    orv::TiffView view;
    if (orv::ExifFindInJpeg(data, size, view)) ReadEverything(view);
    if (orv::TiffOpen(data, size, view)) ReadEverything(view);
    return 0;
}
