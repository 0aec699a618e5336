// JPEG 2000 reading through OpenJPEG, from bytes in memory.
#include "formats/raster/jpeg2000_load.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <vector>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include <openjpeg.h>

#include "formats/load_info.h"
#include "base/file_bytes.h"
#include "base/progress.h"

namespace orv {

namespace {

// Both resolution fields of the result.
constexpr uint32_t kPixelsPerMetre = 7834;
// OpenJPEG keeps every component of the image as 32-bit samples, all of them at once: their sum is
// held to the pixel limit, 4 GiB of samples (a colour picture of 357 megapixels). A few hundred bytes
// that claim more are refused before OpenJPEG takes memory for them.
constexpr uint64_t kMaxSamples = kMaxLoadPixels;

// OpenJPEG reads through these callbacks from a buffer the caller owns.
struct MemoryStream {
    const uint8_t* data;
    size_t size;
    size_t position;
};

OPJ_SIZE_T StreamRead(void* buffer, OPJ_SIZE_T bytes, void* user) {
    auto* s = static_cast<MemoryStream*>(user);
    if (s->position >= s->size) return OPJ_SIZE_T(-1);  // OpenJPEG's end-of-stream value
    const size_t n = std::min<size_t>(bytes, s->size - s->position);
    std::memcpy(buffer, s->data + s->position, n);
    s->position += n;
    return n;
}

OPJ_OFF_T StreamSkip(OPJ_OFF_T bytes, void* user) {
    auto* s = static_cast<MemoryStream*>(user);
    if (bytes < 0) {
        const size_t back = size_t(-bytes);
        if (back > s->position) return -1;
        s->position -= back;
        return bytes;
    }
    const size_t n = std::min<size_t>(size_t(bytes), s->size - std::min(s->position, s->size));
    if (n == 0 && bytes > 0) return -1;  // at the end: OpenJPEG would otherwise ask again for ever
    s->position += n;
    return OPJ_OFF_T(n);
}

OPJ_BOOL StreamSeek(OPJ_OFF_T offset, void* user) {
    auto* s = static_cast<MemoryStream*>(user);
    if (offset < 0 || uint64_t(offset) > s->size) return OPJ_FALSE;
    s->position = size_t(offset);
    return OPJ_TRUE;
}

void Quiet(const char*, void*) {}

struct CodecDeleter {
    void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct StreamDeleter {
    void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct ImageDeleter {
    void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};

bool SideAllowed(uint64_t side) { return side >= 1 && side <= uint64_t(kDibMaxSide); }

// The header's sizes, checked before OpenJPEG allocates anything for the pixels.
bool HeaderAllowed(const opj_image_t& image) {
    if (image.numcomps < 1 || !image.comps || image.x1 <= image.x0 || image.y1 <= image.y0) return false;
    const uint64_t w = image.x1 - image.x0, h = image.y1 - image.y0;
    if (!SideAllowed(w) || !SideAllowed(h) || w * h > kMaxLoadPixels) return false;
    uint64_t samples = 0;
    for (OPJ_UINT32 i = 0; i < image.numcomps; ++i) {
        const opj_image_comp_t& c = image.comps[i];
        if (!SideAllowed(c.w) || !SideAllowed(c.h) || uint64_t(c.w) * c.h > kMaxLoadPixels) return false;
        if (c.prec < 1 || c.prec > 31) return false;
        samples += uint64_t(c.w) * c.h;
        if (samples > kMaxSamples) return false;
    }
    return true;
}

// Turns samples of any precision into 8 bits: signed ones are moved up by half their range first,
// deeper ones keep their top 8 bits, shallower ones are stretched to 0..255.
class ToEightBits {
public:
    explicit ToEightBits(const opj_image_comp_t& c)
        : offset_(c.sgnd ? int64_t(1) << (c.prec - 1) : 0), max_((int64_t(1) << c.prec) - 1),
          shift_(c.prec > 8 ? int(c.prec) - 8 : 0), stretch_(c.prec < 8) {}

    uint8_t operator()(OPJ_INT32 sample) const {
        const int64_t v = std::clamp<int64_t>(int64_t(sample) + offset_, 0, max_);
        if (stretch_) return uint8_t((v * 255 + max_ / 2) / max_);
        return uint8_t(v >> shift_);
    }

private:
    int64_t offset_;
    int64_t max_;
    int shift_;
    bool stretch_;
};

bool Usable(const opj_image_comp_t& c) { return c.data && c.w >= 1 && c.h >= 1; }

void SetResolution(HDIB& dib) {
    WriteLE32(dib.Data() + 24, kPixelsPerMetre);
    WriteLE32(dib.Data() + 28, kPixelsPerMetre);
}

HDIB ToColour(const opj_image_t& image) {
    const opj_image_comp_t* c = image.comps;
    const int w = int(c[0].w), h = int(c[0].h);
    HDIB dib = DibCreate(w, h, 24);
    if (!dib) return dib;
    const ToEightBits red(c[0]), green(c[1]), blue(c[2]);
    for (int y = 0; y < h; ++y) {
        uint8_t* out = DibRow(dib, h - 1 - y);
        const size_t start = size_t(y) * size_t(w);
        const OPJ_INT32* r = c[0].data + start;
        const OPJ_INT32* g = c[1].data + start;
        const OPJ_INT32* b = c[2].data + start;
        for (int x = 0; x < w; ++x) {
            out[3 * x] = blue(b[x]);
            out[3 * x + 1] = green(g[x]);
            out[3 * x + 2] = red(r[x]);
        }
    }
    SetResolution(dib);
    return dib;
}

HDIB ToGrey(const opj_image_comp_t& c) {
    const int w = int(c.w), h = int(c.h);
    HDIB dib = DibCreate(w, h, 8);
    if (!dib) return dib;
    uint8_t* table = dib.Data() + kDibHeaderBytes;
    for (int i = 0; i < 256; ++i) table[4 * i] = table[4 * i + 1] = table[4 * i + 2] = uint8_t(i);
    WriteLE32(dib.Data() + 32, 256);  // biClrUsed
    WriteLE32(dib.Data() + 36, 256);  // biClrImportant
    const ToEightBits grey(c);
    for (int y = 0; y < h; ++y) {
        uint8_t* out = DibRow(dib, h - 1 - y);
        const OPJ_INT32* in = c.data + size_t(y) * size_t(w);
        for (int x = 0; x < w; ++x) out[x] = grey(in[x]);
    }
    SetResolution(dib);
    return dib;
}

HDIB Decode(const uint8_t* data, size_t size, Jpeg2000Kind kind, LoadInfo* info) {
    if (info) *info = LoadInfo();
    if (!data || size == 0) return {};
    const OPJ_CODEC_FORMAT format = kind == Jpeg2000Kind::Codestream ? OPJ_CODEC_J2K
                                    : kind == Jpeg2000Kind::Jp2      ? OPJ_CODEC_JP2
                                                                     : OPJ_CODEC_JPT;
    // OpenJPEG 2 has no JPT decoder: this gives null, and such files go on to the other readers.
    std::unique_ptr<opj_codec_t, CodecDeleter> codec(opj_create_decompress(format));
    if (!codec) return {};
    opj_set_info_handler(codec.get(), Quiet, nullptr);
    opj_set_warning_handler(codec.get(), Quiet, nullptr);
    opj_set_error_handler(codec.get(), Quiet, nullptr);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    if (!opj_setup_decoder(codec.get(), &parameters)) return {};

    MemoryStream source{data, size, 0};
    std::unique_ptr<opj_stream_t, StreamDeleter> stream(
        opj_stream_create(std::min<size_t>(size, OPJ_J2K_STREAM_CHUNK_SIZE), OPJ_TRUE));
    if (!stream) return {};
    opj_stream_set_user_data(stream.get(), &source, nullptr);
    opj_stream_set_user_data_length(stream.get(), size);
    opj_stream_set_read_function(stream.get(), StreamRead);
    opj_stream_set_skip_function(stream.get(), StreamSkip);
    opj_stream_set_seek_function(stream.get(), StreamSeek);

    opj_image_t* raw = nullptr;
    const bool header = opj_read_header(stream.get(), codec.get(), &raw);
    std::unique_ptr<opj_image_t, ImageDeleter> image(raw);
    if (!header || !image || !HeaderAllowed(*image)) return {};
    if (!opj_decode(codec.get(), stream.get(), image.get()) || !opj_end_decompress(codec.get(), stream.get()))
        return {};
    ReportProgress(kReading, 80);

    // Sizes again after decoding: they now include the reduction factor.
    if (!HeaderAllowed(*image)) return {};
    const opj_image_comp_t* c = image->comps;
    const bool colour = image->numcomps == 3 && c[1].w == c[0].w && c[2].w == c[0].w && c[1].h == c[0].h &&
                        c[2].h == c[0].h && c[1].prec == c[0].prec && c[2].prec == c[0].prec;
    HDIB dib;
    if (colour) {
        if (Usable(c[0]) && Usable(c[1]) && Usable(c[2])) dib = ToColour(*image);
    } else if (Usable(c[0])) {
        dib = ToGrey(c[0]);  // one component, or components that do not make a colour image
    }
    if (!dib) return {};
    ReportProgress(kReading, 100);
    if (info) {
        info->fileType = FileTypeCode::Jpeg;
        info->sourceBits = DibBitCount(dib);
        info->sourceWidth = DibWidth(dib);
        info->sourceHeight = DibHeight(dib);
    }
    return dib;
}

}  // namespace

HDIB Jpeg2000LoadMemory(const uint8_t* data, size_t size, Jpeg2000Kind kind, LoadInfo* info) {
    ReportProgress(kReading, 0);
    ReportProgress(kReading, 20);
    return Decode(data, size, kind, info);
}

HDIB Jpeg2000Load(const std::string& path, LoadInfo* info) {
    if (info) *info = LoadInfo();
    // The last three characters of the name choose the stream kind; any other name is not ours.
    if (path.size() < 3) return {};
    std::string ending = path.substr(path.size() - 3);
    for (char& ch : ending) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    Jpeg2000Kind kind;
    if (ending == "j2k") kind = Jpeg2000Kind::Codestream;
    else if (ending == "jp2") kind = Jpeg2000Kind::Jp2;
    else if (ending == "jpt") kind = Jpeg2000Kind::Jpt;
    else return {};
    if (kind == Jpeg2000Kind::Jpt) return {};  // nothing can decode it (see Decode): not worth reading
    ReportProgress(kReading, 0);
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes) || bytes.empty()) return {};
    ReportProgress(kReading, 20);
    return Decode(bytes.data(), bytes.size(), kind, info);
}

}  // namespace orv
