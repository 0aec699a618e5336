// PNG through libpng. Palette and grey files stay indexed images (1, 4 or 8 bits with a full colour
// table); everything else becomes 24 bits, with transparency composited over the caller's key colour.
// Rows are decoded straight into the image where their layout allows it.
//
// libpng reports fatal errors by a long jump. The jump target is set in a function of its own whose
// only locals are trivial, and every C++ object that lives across libpng calls is kept in a state
// record owned by the caller, so a jump never skips a destructor.
#include "formats/raster/png_io.h"

#include <png.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include "formats/load_info.h"
#include "base/atomic_file.h"
#include "base/progress.h"

namespace orv {

namespace {

[[noreturn]] void Fail(png_structp png, png_const_charp) { png_longjmp(png, 1); }
void Ignore(png_structp, png_const_charp) {}

struct MemorySource {
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t pos = 0;
};

void ReadFromMemory(png_structp png, png_bytep out, size_t n) {
    auto* src = static_cast<MemorySource*>(png_get_io_ptr(png));
    if (n > src->size - src->pos) png_error(png, "truncated");
    std::memcpy(out, src->data + src->pos, n);
    src->pos += n;
}

struct ReadState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    LoadOptions options;
    LoadInfo found;
    HDIB image;
    std::vector<png_bytep> rows;
    // Rows that cannot be decoded into the image: mapped like an image's block, so that a file that
    // claims a size it does not fill costs only the pages really written.
    HDIB scratch;
    double fileGamma = 0;  // a palette file's gAMA value, applied to the palette; 0 none

    ~ReadState() { png_destroy_read_struct(&png, &info, nullptr); }
};

// Files are shown on a display of gamma 2.2.
constexpr double kDisplayGamma = 2.2;
// The most libpng may ask for at once. A chunk's length is the file's word, and an 87-byte file whose
// chunk claims 1.9 GB had libpng allocate that much before finding the file short (its chunk limit does
// not cover every path). Its own buffers for the largest image we read are far smaller: rows of at
// most 65535 x 8 bytes, the zlib window, the ancillary chunks (ICC profiles, text).
constexpr png_alloc_size_t kMaxPngAllocation = png_alloc_size_t(64) << 20;

png_voidp LimitedMalloc(png_structp, png_alloc_size_t size) {
    return size <= kMaxPngAllocation ? std::malloc(size) : nullptr;  // libpng reports "out of memory"
}
void LimitedFree(png_structp, png_voidp block) { std::free(block); }

// libpng's 8-bit correction: 255 (v / 255)^(1 / (file gamma x display gamma)), rounded, left out when
// the exponent is within 5 % of 1, as libpng leaves it out.
class GammaTable {
public:
    explicit GammaTable(double fileGamma) {
        const double product = fileGamma * kDisplayGamma;
        const bool significant = fileGamma > 0 && std::fabs(1 / product - 1) > 0.05;
        for (int v = 0; v < 256; ++v)
            table_[v] = significant && v > 0 && v < 255
                            ? uint8_t(std::floor(255 * std::pow(v / 255.0, 1 / product) + 0.5))
                            : uint8_t(v);
    }
    uint8_t operator[](uint8_t v) const { return table_[v]; }

private:
    uint8_t table_[256];
};

// (a c + (255 - a) key + 128) / 255, the rounding used for every alpha pixel.
inline uint8_t Over(uint32_t c, uint32_t a, uint32_t key) { return uint8_t((a * c + (255 - a) * key + 128) / 255); }

void WriteQuad(uint8_t* quad, int i, uint8_t red, uint8_t green, uint8_t blue) {
    quad[4 * i] = blue;
    quad[4 * i + 1] = green;
    quad[4 * i + 2] = red;
}

// Palette and grey files: an indexed image of 1, 4 or 8 bits.
bool DecodeIndexed(ReadState& s, png_uint_32 width, png_uint_32 height, int depth, int colourType) {
    png_structp png = s.png;
    png_infop info = s.info;
    const bool palette = colourType == PNG_COLOR_TYPE_PALETTE;
    if (depth == 16) png_set_strip_16(png);  // the high byte of each grey sample
    if (s.found.interlaced) png_set_interlace_handling(png);
    png_read_update_info(png, info);

    const int bits = depth == 1 ? 1 : depth <= 4 ? 4 : 8;
    s.image = DibCreate(int(width), int(height), bits);
    if (!s.image) return false;
    uint8_t* quad = s.image.Data() + kDibHeaderBytes;
    const int entries = 1 << bits;
    const RgbColour key = s.options.keyColour;
    if (palette) {
        // The palette is corrected here rather than by libpng: whether the palette libpng hands back
        // after png_read_update_info is its corrected copy differs between releases of libpng 1.6.
        png_colorp colours = nullptr;
        int count = 0;
        png_get_PLTE(png, info, &colours, &count);
        png_bytep alpha = nullptr;
        int alphas = 0;
        png_get_tRNS(png, info, &alpha, &alphas, nullptr);
        const GammaTable gamma(s.fileGamma);
        for (int i = 0; i < count && i < entries; ++i) {
            const uint32_t a = i < alphas && alpha ? alpha[i] : 255;
            const png_color c = {gamma[colours[i].red], gamma[colours[i].green], gamma[colours[i].blue]};
            const auto mix = [a](uint32_t v, uint32_t k) { return uint8_t(v * a / 255 + (255 - a) * k / 255); };
            WriteQuad(quad, i, mix(c.red, key.red), mix(c.green, key.green), mix(c.blue, key.blue));
            if (a == 0 && !s.found.transparent) {
                s.found.transparent = true;
                s.found.transparentIndex = i;
                s.found.transparentColour = {c.red, c.green, c.blue};
            }
        }
    } else {
        const int levels = depth >= 8 ? 256 : 1 << depth;
        for (int i = 0; i < levels; ++i) {
            const uint8_t v = uint8_t(255 * i / (levels - 1));
            WriteQuad(quad, i, v, v, v);
        }
        // A grey key level of 8 bits or fewer is one entry of the table.
        png_color_16p grey = nullptr;
        if (depth <= 8 && png_get_tRNS(png, info, nullptr, nullptr, &grey) && grey && grey->gray < levels) {
            const int i = grey->gray;
            const uint8_t v = uint8_t(255 * i / (levels - 1));
            WriteQuad(quad, i, key.red, key.green, key.blue);
            s.found.transparent = true;
            s.found.transparentIndex = i;
            s.found.transparentColour = {v, v, v};
        }
    }

    s.rows.resize(height);
    if (depth != 2) {
        // The file's packing (most significant bits first) is the image's: decode into its rows.
        for (png_uint_32 y = 0; y < height; ++y) s.rows[y] = DibRow(s.image, int(height - 1 - y));
        png_read_image(png, s.rows.data());
        return true;
    }
    // 2-bit pixels become 4-bit ones.
    const size_t rowBytes = png_get_rowbytes(png, info);
    s.scratch = HDIB::Allocate(rowBytes * height, 0);
    if (!s.scratch) return false;
    for (png_uint_32 y = 0; y < height; ++y) s.rows[y] = s.scratch.Data() + rowBytes * y;
    png_read_image(png, s.rows.data());
    for (png_uint_32 y = 0; y < height; ++y) {
        const uint8_t* in = s.rows[y];
        uint8_t* out = DibRow(s.image, int(height - 1 - y));
        for (png_uint_32 x = 0; x < width; ++x) {
            const int v = (in[x >> 2] >> (6 - 2 * (x & 3))) & 3;
            out[x >> 1] |= uint8_t(v << ((x & 1) ? 0 : 4));
        }
    }
    return true;
}

// Every other file: 24 bits, blue-green-red; alpha composited over the key colour.
bool DecodeTrueColour(ReadState& s, png_uint_32 width, png_uint_32 height, int depth, int colourType) {
    png_structp png = s.png;
    png_infop info = s.info;
    if (depth == 16) png_set_strip_16(png);
    if (colourType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    bool alpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0;
    png_color_16p colourKey = nullptr;
    if (colourType == PNG_COLOR_TYPE_RGB && png_get_tRNS(png, info, nullptr, nullptr, &colourKey) && colourKey) {
        // The key colour becomes an alpha of 0 (compared at the file's full depth), all else 255.
        const int shift = depth == 16 ? 8 : 0;
        s.found.transparent = true;
        s.found.transparentColour = {uint8_t(colourKey->red >> shift), uint8_t(colourKey->green >> shift),
                                     uint8_t(colourKey->blue >> shift)};
        png_set_tRNS_to_alpha(png);
        alpha = true;
    }
    png_set_bgr(png);
    if (s.found.interlaced) png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const size_t channels = alpha ? 4 : 3;
    if (png_get_rowbytes(png, info) != size_t(width) * channels) return false;

    s.image = DibCreate(int(width), int(height), 24);
    if (!s.image) return false;
    s.rows.resize(height);
    if (!alpha) {
        for (png_uint_32 y = 0; y < height; ++y) s.rows[y] = DibRow(s.image, int(height - 1 - y));
        png_read_image(png, s.rows.data());
        return true;
    }
    const RgbColour key = s.options.keyColour;
    const auto composite = [&](const uint8_t* in, uint8_t* out) {
        for (png_uint_32 x = 0; x < width; ++x, in += 4, out += 3) {
            const uint32_t a = in[3];
            out[0] = Over(in[0], a, key.blue);
            out[1] = Over(in[1], a, key.green);
            out[2] = Over(in[2], a, key.red);
        }
    };
    const size_t rowBytes = size_t(width) * 4;
    if (!s.found.interlaced) {
        s.scratch = HDIB::Allocate(rowBytes, 0);
        if (!s.scratch) return false;
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(png, s.scratch.Data(), nullptr);
            composite(s.scratch.Data(), DibRow(s.image, int(height - 1 - y)));
        }
        return true;
    }
    // The passes of an interlaced image fill the rows in turn: the whole image must be held.
    s.scratch = HDIB::Allocate(rowBytes * height, 0);
    if (!s.scratch) return false;
    for (png_uint_32 y = 0; y < height; ++y) s.rows[y] = s.scratch.Data() + rowBytes * y;
    png_read_image(png, s.rows.data());
    for (png_uint_32 y = 0; y < height; ++y) composite(s.rows[y], DibRow(s.image, int(height - 1 - y)));
    return true;
}

bool DecodeBody(ReadState& s) {
    png_structp png = s.png;
    png_infop info = s.info;
    png_set_user_limits(png, kDibMaxSide, kDibMaxSide);
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
    // Fuzzed files would nearly all stop at a chunk checksum; the decoder is what is being tried.
    png_set_crc_action(png, PNG_CRC_QUIET_USE, PNG_CRC_QUIET_USE);
#endif
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
    if (width < 1 || height < 1 || width > uint32_t(kDibMaxSide) || height > uint32_t(kDibMaxSide) ||
        uint64_t(width) * height > kMaxLoadPixels)
        return false;
    s.found.interlaced = interlace == PNG_INTERLACE_ADAM7;
    double fileGamma = 0;
    if (png_get_gAMA(png, info, &fileGamma) && fileGamma > 0) {
        if (colourType == PNG_COLOR_TYPE_PALETTE) s.fileGamma = fileGamma;
        else png_set_gamma(png, kDisplayGamma, fileGamma);
    }

    const bool indexed = colourType == PNG_COLOR_TYPE_PALETTE || colourType == PNG_COLOR_TYPE_GRAY;
    if (!(indexed ? DecodeIndexed(s, width, height, depth, colourType)
                  : DecodeTrueColour(s, width, height, depth, colourType)))
        return false;
    s.found.fileType = FileTypeCode::Png;
    s.found.sourceBits = DibBitCount(s.image);
    s.found.sourceWidth = int(width);
    s.found.sourceHeight = int(height);
    return true;
}

bool GuardedDecode(ReadState& s) {
    if (setjmp(png_jmpbuf(s.png))) return false;
    return DecodeBody(s);
}

// Decodes from an open file or from memory; `info` gets a fresh record either way.
HDIB Decode(FILE* file, MemorySource* memory, LoadInfo* info, const LoadOptions& options) {
    ReadState s;
    s.options = options;
    s.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, nullptr, Fail, Ignore, nullptr, LimitedMalloc, LimitedFree);
    bool ok = false;
    if (s.png) s.info = png_create_info_struct(s.png);
    if (s.info) {
        if (memory) png_set_read_fn(s.png, memory, ReadFromMemory);
        else png_init_io(s.png, file);
        ok = GuardedDecode(s);
    }
    if (!ok) {
        s.image.Reset();
        s.found = LoadInfo();
    }
    if (info) *info = s.found;
    return std::move(s.image);
}

// Writing: the encoded bytes go to the temporary file beside the target in pieces of this size.
constexpr size_t kWritePiece = size_t(1) << 20;

struct WriteState {
    png_structp png = nullptr;
    png_infop info = nullptr;
    AtomicFile file;
    std::vector<uint8_t> pending;
    std::vector<png_const_bytep> rows;

    ~WriteState() { png_destroy_write_struct(&png, &info); }
};

void WriteToFile(png_structp png, png_bytep data, size_t n) {
    auto* s = static_cast<WriteState*>(png_get_io_ptr(png));
    s->pending.insert(s->pending.end(), data, data + n);
    if (s->pending.size() >= kWritePiece) {
        const bool written = s->file.Write(s->pending.data(), s->pending.size());
        s->pending.clear();
        if (!written) png_error(png, "write");
    }
}

void FlushNothing(png_structp) {}

bool EncodeBody(WriteState& s, const HDIB& image, const LoadInfo* last) {
    png_structp png = s.png;
    png_infop info = s.info;
    const int bits = DibBitCount(image);
    const int width = DibWidth(image);
    const int height = DibHeight(image);
    const bool palette = bits <= 8;
    const bool interlaced = last && last->interlaced;
    png_set_write_fn(png, &s, WriteToFile, FlushNothing);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), palette ? bits : 8,
                 palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);

    png_color_16 background{};
    if (palette) {
        const int entries = 1 << bits;
        const uint8_t* quad = image.Data() + kDibHeaderBytes;
        png_color colours[256];
        int whitest = 0, best = -1;
        for (int i = 0; i < entries; ++i) {
            colours[i] = {quad[4 * i + 2], quad[4 * i + 1], quad[4 * i]};
            const int sum = quad[4 * i] + quad[4 * i + 1] + quad[4 * i + 2];
            if (sum > best) {
                best = sum;
                whitest = i;
            }
        }
        png_set_PLTE(png, info, colours, entries);
        if (last && last->transparent && last->transparentIndex >= 0 && last->transparentIndex < entries) {
            png_byte alpha[256];
            std::memset(alpha, 255, sizeof alpha);
            alpha[last->transparentIndex] = 0;
            png_set_tRNS(png, info, alpha, entries, nullptr);
        }
        // A palette file's background is an entry: the one nearest to white.
        background.index = png_byte(whitest);
    } else {
        if (last && last->transparent) {
            png_color_16 key{};
            key.red = last->transparentColour.red;
            key.green = last->transparentColour.green;
            key.blue = last->transparentColour.blue;
            png_set_tRNS(png, info, nullptr, 0, &key);
        }
        background.red = background.green = background.blue = 255;
    }
    png_set_bKGD(png, info, &background);
    png_time now;
    png_convert_from_time_t(&now, std::time(nullptr));
    png_set_tIME(png, info, &now);
    if (last && !last->comment.empty()) {
        png_text text{};
        text.compression = PNG_TEXT_COMPRESSION_NONE;
        text.key = const_cast<char*>("Title");
        text.text = const_cast<char*>(last->comment.c_str());
        png_set_text(png, info, &text, 1);
    }
    png_write_info(png, info);
    if (!palette) png_set_bgr(png);

    // Rows top first, handed over as stored (libpng copies each before changing it).
    if (interlaced) {
        s.rows.resize(size_t(height));
        for (int y = 0; y < height; ++y) s.rows[size_t(y)] = DibRow(image, height - 1 - y);
        png_write_image(png, const_cast<png_bytepp>(s.rows.data()));
    } else {
        for (int y = 0; y < height; ++y) {
            png_write_row(png, DibRow(image, height - 1 - y));
            ReportProgress(kWriting, ProgressPercent(uint64_t(y) + 1, uint64_t(height)));
        }
    }
    png_write_end(png, info);
    return true;
}

bool GuardedEncode(WriteState& s, const HDIB& image, const LoadInfo* last) {
    if (setjmp(png_jmpbuf(s.png))) return false;
    return EncodeBody(s, image, last);
}

}  // namespace

HDIB PngLoad(const std::string& path, LoadInfo* info, const LoadOptions& options) {
    FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        if (info) *info = LoadInfo();
        return {};
    }
    std::setvbuf(file, nullptr, _IOFBF, 1 << 16);
    HDIB image = Decode(file, nullptr, info, options);
    std::fclose(file);
    return image;
}

HDIB PngLoadMemory(const uint8_t* data, size_t size, LoadInfo* info, const LoadOptions& options) {
    if (!data) {
        if (info) *info = LoadInfo();
        return {};
    }
    MemorySource memory{data, size, 0};
    return Decode(nullptr, &memory, info, options);
}

bool PngSave(const std::string& path, const HDIB& image, const LoadInfo* last) {
    const int bits = DibBitCount(image);
    if (!image || (bits != 1 && bits != 4 && bits != 8 && bits != 24) || DibWidth(image) < 1 || DibHeight(image) < 1 ||
        DibTotalSize(image) > image.Size())
        return false;
    WriteState s;
    if (!s.file.Open(path)) return false;
    s.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Fail, Ignore);
    if (!s.png) return false;
    s.info = png_create_info_struct(s.png);
    if (!s.info || !GuardedEncode(s, image, last)) return false;
    if (!s.pending.empty() && !s.file.Write(s.pending.data(), s.pending.size())) return false;
    return s.file.Commit();
}

}  // namespace orv
