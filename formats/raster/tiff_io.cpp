// TIFF through libtiff. The strip reader keeps 1-, 4- and 8-bit images as they are and takes only the
// sample layouts it knows how to copy; everything else (tiles, grey with alpha, 2- or 12-bit samples,
// separate planes, YCbCr ...) is left to libtiff's RGBA reader. The writer builds the file in memory
// and puts it in place in one step.
//
// libtiff's messages would go to stderr; every handle here gets handlers of its own that drop them, so
// that no process-wide handler is touched.
#include "formats/raster/tiff_io.h"

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <vector>

#include "formats/load_info.h"
#include "base/atomic_file.h"
#include "base/progress.h"

namespace orv {

namespace {

// 72 dots per inch, in the header's pixels per metre.
constexpr uint32_t kPixelsPerMetre = 2834;

int DropMessage(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// A file in memory, read through libtiff's client callbacks.
struct MemoryFile {
    const uint8_t* data = nullptr;
    uint64_t size = 0;
    uint64_t pos = 0;
};

tmsize_t MemoryRead(thandle_t h, void* dst, tmsize_t n) {
    auto* f = static_cast<MemoryFile*>(h);
    if (n <= 0 || f->pos >= f->size) return 0;
    const uint64_t count = std::min<uint64_t>(uint64_t(n), f->size - f->pos);
    std::memcpy(dst, f->data + f->pos, size_t(count));
    f->pos += count;
    return tmsize_t(count);
}

tmsize_t MemoryNoWrite(thandle_t, void*, tmsize_t) { return -1; }

toff_t Seek(uint64_t& pos, uint64_t size, toff_t offset, int whence) {
    uint64_t base = 0;
    if (whence == SEEK_CUR) base = pos;
    else if (whence == SEEK_END) base = size;
    else if (whence != SEEK_SET) return toff_t(-1);
    if (offset > UINT64_MAX - base) return toff_t(-1);
    pos = base + offset;
    return pos;
}

toff_t MemorySeek(thandle_t h, toff_t offset, int whence) {
    auto* f = static_cast<MemoryFile*>(h);
    return Seek(f->pos, f->size, offset, whence);
}

int MemoryClose(thandle_t) { return 0; }
toff_t MemorySize(thandle_t h) { return static_cast<MemoryFile*>(h)->size; }

// The bytes are handed to libtiff as a read-only "mapping", so strips are not copied to be read.
int MemoryMap(thandle_t h, void** base, toff_t* size) {
    auto* f = static_cast<MemoryFile*>(h);
    *base = const_cast<uint8_t*>(f->data);
    *size = f->size;
    return 1;
}

void MemoryUnmap(thandle_t, void*, toff_t) {}

// A file being written into memory.
struct GrowingFile {
    std::vector<uint8_t> bytes;
    uint64_t pos = 0;
};

tmsize_t GrowingRead(thandle_t h, void* dst, tmsize_t n) {
    auto* f = static_cast<GrowingFile*>(h);
    if (n <= 0 || f->pos >= f->bytes.size()) return 0;
    const uint64_t count = std::min<uint64_t>(uint64_t(n), f->bytes.size() - f->pos);
    std::memcpy(dst, f->bytes.data() + f->pos, size_t(count));
    f->pos += count;
    return tmsize_t(count);
}

tmsize_t GrowingWrite(thandle_t h, void* src, tmsize_t n) {
    auto* f = static_cast<GrowingFile*>(h);
    if (n < 0) return -1;
    const uint64_t end = f->pos + uint64_t(n);
    if (end > f->bytes.max_size()) return -1;
    if (end > f->bytes.size()) f->bytes.resize(size_t(end));
    std::memcpy(f->bytes.data() + f->pos, src, size_t(n));
    f->pos = end;
    return n;
}

toff_t GrowingSeek(thandle_t h, toff_t offset, int whence) {
    auto* f = static_cast<GrowingFile*>(h);
    return Seek(f->pos, f->bytes.size(), offset, whence);
}

toff_t GrowingSize(thandle_t h) { return static_cast<GrowingFile*>(h)->bytes.size(); }
int NoMap(thandle_t, void**, toff_t*) { return 0; }

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

struct OptionsFree {
    void operator()(TIFFOpenOptions* o) const { TIFFOpenOptionsFree(o); }
};

std::unique_ptr<TIFFOpenOptions, OptionsFree> SilentOptions() {
    std::unique_ptr<TIFFOpenOptions, OptionsFree> options(TIFFOpenOptionsAlloc());
    if (options) {
        TIFFOpenOptionsSetErrorHandlerExtR(options.get(), DropMessage, nullptr);
        TIFFOpenOptionsSetWarningHandlerExtR(options.get(), DropMessage, nullptr);
    }
    return options;
}

// A file by path, or bytes in memory when `memory` is given.
TiffPtr OpenForReading(const std::string& path, MemoryFile* memory) {
    auto options = SilentOptions();
    if (!options) return nullptr;
    if (memory) {
        memory->pos = 0;
        return TiffPtr(TIFFClientOpenExt("memory", "r", memory, MemoryRead, MemoryNoWrite, MemorySeek, MemoryClose,
                                         MemorySize, MemoryMap, MemoryUnmap, options.get()));
    }
    return TiffPtr(TIFFOpenExt(path.c_str(), "r", options.get()));
}

bool SizeAllowed(uint32_t width, uint32_t height) {
    return width >= 1 && height >= 1 && width <= uint32_t(kDibMaxSide) && height <= uint32_t(kDibMaxSide) &&
           uint64_t(width) * height <= kMaxLoadPixels;
}

void SetResolution(HDIB& image) {
    WriteLE32(image.Data() + 24, kPixelsPerMetre);
    WriteLE32(image.Data() + 28, kPixelsPerMetre);
}

void Describe(const HDIB& image, LoadInfo& info) {
    info.fileType = FileTypeCode::Tiff;
    info.sourceBits = DibBitCount(image);
    info.sourceWidth = DibWidth(image);
    info.sourceHeight = DibHeight(image);
}

// How the strip reader turns one file row into one image row.
enum class RowForm { Packed, Grey16, Rgb8, Rgb16, Rgba8, Cmyk8 };

HDIB ReadStrips(TIFF* tif) {
    uint32_t width = 0, height = 0, rowsPerStrip = 0;
    uint16_t bits = 1, samples = 1, compression = 1, photometric = 0, planar = 1, format = 1, inks = 1;
    if (TIFFIsTiled(tif)) return {};
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height)) return {};
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) return {};
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_INKSET, &inks);
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    if (!SizeAllowed(width, height)) return {};

    switch (compression) {
    case COMPRESSION_NONE: case COMPRESSION_CCITTRLE: case COMPRESSION_CCITTFAX3: case COMPRESSION_LZW:
    case COMPRESSION_PACKBITS: case COMPRESSION_DEFLATE: break;
    default: return {};
    }
    if (format != SAMPLEFORMAT_UINT) return {};
    // Only the layouts this reader can copy; with several samples they must be interleaved.
    RowForm form;
    int outBits;
    if (samples == 1 && (photometric == PHOTOMETRIC_MINISWHITE || photometric == PHOTOMETRIC_MINISBLACK) &&
        (bits == 1 || bits == 4 || bits == 8 || bits == 16)) {
        form = bits == 16 ? RowForm::Grey16 : RowForm::Packed;
        outBits = bits == 16 ? 8 : bits;
    } else if (samples == 1 && photometric == PHOTOMETRIC_PALETTE && (bits == 1 || bits == 4 || bits == 8)) {
        form = RowForm::Packed;
        outBits = bits;
    } else if (samples == 3 && photometric == PHOTOMETRIC_RGB && planar == PLANARCONFIG_CONTIG &&
               (bits == 8 || bits == 16)) {
        form = bits == 16 ? RowForm::Rgb16 : RowForm::Rgb8;
        outBits = 24;
    } else if (samples == 4 && bits == 8 && planar == PLANARCONFIG_CONTIG &&
               (photometric == PHOTOMETRIC_RGB || (photometric == PHOTOMETRIC_SEPARATED && inks == INKSET_CMYK))) {
        form = photometric == PHOTOMETRIC_RGB ? RowForm::Rgba8 : RowForm::Cmyk8;
        outBits = 24;
    } else {
        return {};
    }
    const uint64_t scanline = TIFFScanlineSize64(tif);
    if (scanline != (uint64_t(width) * samples * bits + 7) / 8) return {};
    if (rowsPerStrip == 0) return {};
    rowsPerStrip = std::min(rowsPerStrip, height);
    const uint32_t strips = (height - 1) / rowsPerStrip + 1;
    if (TIFFNumberOfStrips(tif) < strips) return {};

    HDIB image = DibCreate(int(width), int(height), outBits);
    if (!image) return {};
    SetResolution(image);
    uint8_t* quad = image.Data() + kDibHeaderBytes;
    const int entries = outBits <= 8 ? 1 << outBits : 0;
    if (photometric == PHOTOMETRIC_PALETTE) {
        uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
        if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green || !blue) return {};
        // Maps of 16-bit values keep their high byte, which is right both for maps written as v x 257
        // and for the many written as v x 256 (v x 255 / 65535 would make those one level darker).
        // Old files with 8-bit values in the map are taken as they are.
        bool wide = false;
        for (int i = 0; i < entries; ++i) wide = wide || red[i] > 255 || green[i] > 255 || blue[i] > 255;
        const auto narrow = [wide](uint16_t v) { return uint8_t(wide ? v >> 8 : v); };
        for (int i = 0; i < entries; ++i) {
            quad[4 * i] = narrow(blue[i]);
            quad[4 * i + 1] = narrow(green[i]);
            quad[4 * i + 2] = narrow(red[i]);
        }
    } else if (entries) {
        const int step = 255 / (entries - 1);
        for (int i = 0; i < entries; ++i) {
            const uint8_t v = uint8_t(photometric == PHOTOMETRIC_MINISWHITE ? 255 - step * i : step * i);
            quad[4 * i] = quad[4 * i + 1] = quad[4 * i + 2] = v;
        }
    }

    // One strip at a time. The buffer is mapped like an image's block, so that a file claiming a huge
    // strip it does not hold costs no memory beyond the pages the decoder really fills.
    const size_t stripBytes = size_t(scanline) * rowsPerStrip;
    HDIB stripBlock = HDIB::Allocate(stripBytes, 0);
    if (!stripBlock) return {};
    uint8_t* const strip = stripBlock.Data();
    const size_t packedBytes = size_t(scanline);
    for (uint32_t s = 0; s < strips; ++s) {
        const uint32_t first = s * rowsPerStrip;
        const uint32_t rows = std::min(rowsPerStrip, height - first);
        const tmsize_t want = tmsize_t(size_t(scanline) * rows);
        if (TIFFReadEncodedStrip(tif, s, strip, want) != want) return {};
        for (uint32_t r = 0; r < rows; ++r) {
            const uint8_t* in = strip + size_t(scanline) * r;
            uint8_t* out = DibRow(image, int(height - 1 - (first + r)));
            switch (form) {
            case RowForm::Packed: std::memcpy(out, in, packedBytes); break;
            case RowForm::Grey16:
                for (uint32_t x = 0; x < width; ++x) {
                    uint16_t v;
                    std::memcpy(&v, in + 2 * x, 2);  // libtiff has put the samples in host order
                    out[x] = uint8_t(v >> 8);
                }
                break;
            case RowForm::Rgb8:
                for (uint32_t x = 0; x < width; ++x, in += 3, out += 3) {
                    out[0] = in[2];
                    out[1] = in[1];
                    out[2] = in[0];
                }
                break;
            case RowForm::Rgb16:
                for (uint32_t x = 0; x < width; ++x, in += 6, out += 3) {
                    uint16_t v[3];
                    std::memcpy(v, in, 6);
                    out[0] = uint8_t(v[2] >> 8);
                    out[1] = uint8_t(v[1] >> 8);
                    out[2] = uint8_t(v[0] >> 8);
                }
                break;
            case RowForm::Rgba8:
                for (uint32_t x = 0; x < width; ++x, in += 4, out += 3) {
                    out[0] = in[2];
                    out[1] = in[1];
                    out[2] = in[0];
                }
                break;
            case RowForm::Cmyk8:
                for (uint32_t x = 0; x < width; ++x, in += 4, out += 3) {
                    const uint32_t k = 255u - in[3];
                    out[0] = uint8_t((255u - in[2]) * k / 255);
                    out[1] = uint8_t((255u - in[1]) * k / 255);
                    out[2] = uint8_t((255u - in[0]) * k / 255);
                }
                break;
            }
        }
        ReportProgress(kReading, ProgressPercent(uint64_t(s) + 1, strips));
    }
    return image;
}

HDIB ReadRgba(TIFF* tif) {
    uint32_t width = 0, height = 0;
    uint16_t compression = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    if (compression == COMPRESSION_OJPEG) return {};
    if (!TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width) || !TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height)) return {};
    if (!SizeAllowed(width, height)) return {};
    char message[1024];
    if (!TIFFRGBAImageOK(tif, message)) return {};

    // A mapped block, as for the strips: pages are taken only as libtiff fills them.
    HDIB rasterBlock = HDIB::Allocate(size_t(width) * height * 4, 0);
    if (!rasterBlock) return {};
    uint32_t* const raster = reinterpret_cast<uint32_t*>(rasterBlock.Data());
    // Stop at the first damaged strip or tile rather than hand back a half-read image.
    if (!TIFFReadRGBAImageOriented(tif, width, height, raster, ORIENTATION_TOPLEFT, 1)) return {};
    HDIB image = DibCreate(int(width), int(height), 24);
    if (!image) return {};
    SetResolution(image);
    for (uint32_t y = 0; y < height; ++y) {
        const uint32_t* in = raster + size_t(width) * y;
        uint8_t* out = DibRow(image, int(height - 1 - y));
        for (uint32_t x = 0; x < width; ++x, out += 3) {
            out[0] = uint8_t(TIFFGetB(in[x]));
            out[1] = uint8_t(TIFFGetG(in[x]));
            out[2] = uint8_t(TIFFGetR(in[x]));
        }
        ReportProgress(kReading, ProgressPercent(uint64_t(y) + 1, height));
    }
    return image;
}

HDIB Load(const std::string& path, MemoryFile* memory, HDIB (*read)(TIFF*), LoadInfo* info) {
    HDIB image;
    if (TiffPtr tif = OpenForReading(path, memory)) image = read(tif.get());
    LoadInfo found;
    if (image) Describe(image, found);
    if (info) *info = found;
    return image;
}

}  // namespace

HDIB TiffLoadStrips(const std::string& path, LoadInfo* info) { return Load(path, nullptr, ReadStrips, info); }

HDIB TiffLoadRgba(const std::string& path, LoadInfo* info) { return Load(path, nullptr, ReadRgba, info); }

HDIB TiffLoadMemory(const uint8_t* data, size_t size, LoadInfo* info) {
    if (!data) {
        if (info) *info = LoadInfo();
        return {};
    }
    MemoryFile memory{data, size, 0};
    if (HDIB image = Load({}, &memory, ReadStrips, info)) return image;
    return Load({}, &memory, ReadRgba, info);
}

bool TiffSave(const HDIB& image, const std::string& path, int compression) {
    static constexpr uint16_t kCompression[] = {COMPRESSION_NONE, COMPRESSION_PACKBITS, COMPRESSION_DEFLATE,
                                                COMPRESSION_LZW};
    if (!image || compression < 0 || compression > 3) return false;
    const int bits = DibBitCount(image);
    const int width = DibWidth(image);
    const int height = DibHeight(image);
    if (DibRowBytes(width, bits) == 0 || width < 1 || height < 1 || DibTotalSize(image) > image.Size()) return false;

    AtomicFile file;
    if (!file.Open(path)) return false;  // the caller tells the user

    const uint8_t* quad = image.Data() + kDibHeaderBytes;
    const int entries = bits <= 8 ? 1 << bits : 0;
    uint16_t photometric = bits == 24 ? PHOTOMETRIC_RGB : PHOTOMETRIC_PALETTE;
    if (bits == 1) {
        // Black and white keep the plain bilevel form; other pairs of colours need a colour map.
        const bool black = quad[0] == 0 && quad[1] == 0 && quad[2] == 0;
        const bool white = quad[4] == 255 && quad[5] == 255 && quad[6] == 255;
        if (black && white) photometric = PHOTOMETRIC_MINISBLACK;
    }
    // Predictor by depth; written only with the two codecs that use it.
    const uint16_t predictor = bits == 24 ? PREDICTOR_HORIZONTAL : PREDICTOR_NONE;
    const bool usesPredictor = compression == 2 || compression == 3;

    GrowingFile memory;
    if (compression == 0) memory.bytes.reserve(DibRowBytes(width, bits) * size_t(height) + 4096);
    bool ok;
    {
        auto options = SilentOptions();
        if (!options) return false;
        TiffPtr tif(TIFFClientOpenExt(path.c_str(), "w", &memory, GrowingRead, GrowingWrite, GrowingSeek, MemoryClose,
                                      GrowingSize, NoMap, MemoryUnmap, options.get()));
        if (!tif) return false;
        TIFF* t = tif.get();
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, uint32_t(width));
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, uint32_t(height));
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, uint16_t(bits == 24 ? 3 : 1));
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, uint16_t(bits == 24 ? 8 : bits));
        TIFFSetField(t, TIFFTAG_COMPRESSION, kCompression[compression]);
        if (usesPredictor) TIFFSetField(t, TIFFTAG_PREDICTOR, predictor);
        if (photometric == PHOTOMETRIC_PALETTE) {
            std::vector<uint16_t> map(size_t(3 * entries));
            for (int i = 0; i < entries; ++i) {
                map[size_t(i)] = uint16_t(quad[4 * i + 2] * 257);
                map[size_t(entries + i)] = uint16_t(quad[4 * i + 1] * 257);
                map[size_t(2 * entries + i)] = uint16_t(quad[4 * i] * 257);
            }
            TIFFSetField(t, TIFFTAG_COLORMAP, map.data(), map.data() + entries, map.data() + 2 * entries);
        }
        TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));

        // Rows top first; 24-bit pixels in red, green, blue order. The encoder may change the row it
        // is given (the predictor works in place), so it always gets a copy.
        const size_t fileRow = (size_t(width) * size_t(bits) + 7) / 8;
        std::vector<uint8_t> row(fileRow);
        ok = true;
        for (int y = 0; y < height && ok; ++y) {
            const uint8_t* in = DibRow(image, height - 1 - y);
            if (bits == 24) {
                for (int x = 0; x < width; ++x) {
                    row[size_t(3 * x)] = in[3 * x + 2];
                    row[size_t(3 * x + 1)] = in[3 * x + 1];
                    row[size_t(3 * x + 2)] = in[3 * x];
                }
            } else {
                std::memcpy(row.data(), in, fileRow);
            }
            ok = TIFFWriteScanline(t, row.data(), uint32_t(y), 0) == 1;
            ReportProgress(kWriting, ProgressPercent(uint64_t(y) + 1, uint64_t(height)));
        }
        ok = ok && TIFFFlush(t) == 1;
    }
    // A failed write leaves whatever was at the path before.
    return ok && file.Write(memory.bytes.data(), memory.bytes.size()) && file.Commit();
}

}  // namespace orv
