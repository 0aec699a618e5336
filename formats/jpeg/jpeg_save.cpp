#include "formats/jpeg/jpeg_save.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>  // jpeglib.h needs FILE and size_t first
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

#include <jpeglib.h>
#include <jerror.h>

#include "formats/jpeg/jpeg_segments.h"
#include "base/atomic_file.h"
#include "base/job_context.h"
#include "base/progress.h"
#include "base/prompt.h"
#include "base/strings.h"

namespace orv {
namespace {

constexpr int kTextCannotOpen = 2503;  // "Impossible d'ouvrir l'image"
constexpr int kTextCannotSave = 2509;  // "Impossible d'enregistrer l'image"
constexpr int kTextError = 2505;       // "Erreur"

// Rows handed to the library per call when nobody watches the progress: enough to keep the calls rare,
// few enough that the grey conversion buffer stays in the cache.
constexpr int kRowsPerCall = 64;

// The encoded bytes.
struct Encoded {
    std::unique_ptr<uint8_t[]> data;
    size_t size = 0;
    explicit operator bool() const { return data && size > 0; }
    std::vector<uint8_t> Bytes() const { return std::vector<uint8_t>(data.get(), data.get() + size); }
};

// The library reports a fatal error by calling error_exit, which must not return: jump back to the
// encoder instead of letting the default handler end the program.
struct ErrorTrap {
    jpeg_error_mgr manager;
    std::jmp_buf back;
};

[[noreturn]] void JumpBack(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorTrap*>(cinfo->err)->back, 1);
}
void IgnoreMessage(j_common_ptr, int) {}
void IgnoreOutput(j_common_ptr) {}

// Everything that changes while the library runs lives here, outside the function that calls setjmp,
// so nothing it needs after a jump back can be lost in a register, and no C++ object is skipped by it.
struct Job {
    const uint8_t* bits = nullptr;
    size_t rowBytes = 0;
    int width = 0;
    int height = 0;
    JpegKind kind = JpegKind::Colour;
    int quality = 75;
    JpegSettings settings;
    bool progress = false;
    bool stopped = false;  // the job was stopped before the image was whole

    std::vector<JSAMPROW> rows;   // one pointer per image row, top row first
    std::vector<uint8_t> grey;    // the grey kind's converted rows, kRowsPerCall at a time
    jpeg_compress_struct cinfo{};
    ErrorTrap trap{};
    // The encoded bytes, in a block grown as the library asks. Whatever becomes of the encoding they
    // belong to the job: the library's own memory destination keeps a pointer that goes stale when its
    // block grows, so an encoding that failed or was stopped could not free what it held.
    std::unique_ptr<uint8_t[]> out;
    size_t outCapacity = 0;
    size_t outSize = 0;
    jpeg_destination_mgr destination{};
};

Job& JobOf(j_compress_ptr c) { return *static_cast<Job*>(c->client_data); }

// The block starts at a third of the raw pixels, which few pictures outgrow: its pages cost nothing
// until written, while every doubling would copy what came before.
void StartBytes(j_compress_ptr c) {
    Job& job = JobOf(c);
    job.outCapacity = std::max<size_t>(size_t(1) << 16, size_t(c->image_width) * c->image_height);
    job.out.reset(new (std::nothrow) uint8_t[job.outCapacity]);
    if (!job.out) {
        c->err->msg_code = JERR_OUT_OF_MEMORY;
        c->err->error_exit(reinterpret_cast<j_common_ptr>(c));
    }
    c->dest->next_output_byte = job.out.get();
    c->dest->free_in_buffer = job.outCapacity;
}

boolean MoreBytes(j_compress_ptr c) {
    Job& job = JobOf(c);
    const size_t used = job.outCapacity;  // called when all of it is used
    std::unique_ptr<uint8_t[]> larger(new (std::nothrow) uint8_t[2 * used]);
    if (!larger) {
        c->err->msg_code = JERR_OUT_OF_MEMORY;
        c->err->error_exit(reinterpret_cast<j_common_ptr>(c));
    }
    std::memcpy(larger.get(), job.out.get(), used);
    job.out = std::move(larger);
    job.outCapacity = 2 * used;
    c->dest->next_output_byte = job.out.get() + used;
    c->dest->free_in_buffer = job.outCapacity - used;
    return TRUE;
}

void EndBytes(j_compress_ptr c) {
    Job& job = JobOf(c);
    job.outSize = job.outCapacity - c->dest->free_in_buffer;
}

// Luminance sampling factors (horizontal, vertical) for a subsampling setting.
void LumaFactors(int subsampling, int* h, int* v) {
    switch (subsampling) {
        case 1: *h = 1; *v = 2; break;
        case 2: *h = 2; *v = 1; break;
        case 3: *h = 1; *v = 1; break;
        default: *h = 2; *v = 2; break;
    }
}

// The program's grey: the truncated 0.299 R + 0.587 G + 0.114 B, from blue-green-red pixels.
void GreyRow(const uint8_t* bgr, uint8_t* out, int width) {
    for (int x = 0; x < width; ++x, bgr += 3)
        out[x] = uint8_t((299u * bgr[2] + 587u * bgr[1] + 114u * bgr[0]) / 1000u);
}

// Hands rows first..first+count-1 (top-down) to the library.
void WriteRows(Job& job, int first, int count) {
    JSAMPROW* rows = job.rows.data() + first;
    if (job.kind == JpegKind::Grey) {
        for (int i = 0; i < count; ++i) {
            JSAMPROW line = job.grey.data() + size_t(i) * size_t(job.width);
            GreyRow(job.rows[size_t(first + i)], line, job.width);
            rows[i] = line;  // the pointer array is ours: reuse the slot for the converted row
        }
    }
    JDIMENSION done = 0;
    while (done < JDIMENSION(count)) done += jpeg_write_scanlines(&job.cinfo, rows + done, JDIMENSION(count) - done);
}

// The library set up for the job's picture, up to the start of compression.
void StartCompress(Job& job, bool restartEachRow) {
    jpeg_compress_struct& c = job.cinfo;
    job.destination.init_destination = StartBytes;
    job.destination.empty_output_buffer = MoreBytes;
    job.destination.term_destination = EndBytes;
    c.client_data = &job;
    c.dest = &job.destination;
    c.image_width = JDIMENSION(job.width);
    c.image_height = JDIMENSION(job.height);
    if (job.kind == JpegKind::Grey) {
        c.input_components = 1;
        c.in_color_space = JCS_GRAYSCALE;
    } else {
        // The image's own blue-green-red rows go in as they are: no copy, no swap pass.
        c.input_components = 3;
        c.in_color_space = JCS_EXT_BGR;
    }
    jpeg_set_defaults(&c);
    if (job.kind == JpegKind::AnaglyphColour && job.settings.noGhostRgb) {
        jpeg_set_colorspace(&c, JCS_RGB);  // 1x1 everywhere, Adobe marker with transform 0
    } else if (job.kind != JpegKind::Grey) {
        // Anaglyphs keep full chroma: subsampling would smear each eye's colour into the other's.
        int h = 1, v = 1;
        if (job.kind == JpegKind::Colour) LumaFactors(job.settings.subsampling, &h, &v);
        c.comp_info[0].h_samp_factor = h;
        c.comp_info[0].v_samp_factor = v;
        for (int i = 1; i < 3; ++i) c.comp_info[i].h_samp_factor = c.comp_info[i].v_samp_factor = 1;
    }
    jpeg_set_quality(&c, job.quality, TRUE);
    if (restartEachRow) c.restart_in_rows = 1;
    jpeg_start_compress(&c, TRUE);
}

// The library's work proper; any fatal error leaves it through JumpBack.
void Compress(Job& job) {
    jpeg_compress_struct& c = job.cinfo;
    StartCompress(job, false);

    // A stopped job ends the encoding between calls; the bytes made so far are thrown away.
    if (!job.progress) {
        for (int row = 0; row < job.height; row += kRowsPerCall) {
            if ((job.stopped = StopRequested())) return;
            WriteRows(job, row, std::min(kRowsPerCall, job.height - row));
        }
    } else {
        // Each call ends on the row where the percentage next grows, so the readout sees the same
        // steps as a row-by-row loop would give.
        int last = 0;
        for (int row = 0; row < job.height;) {
            const int next = int((int64_t(last + 1) * job.height + 99) / 100);
            const int count = std::max(1, std::min({next - row, kRowsPerCall, job.height - row}));
            if ((job.stopped = StopRequested())) return;
            WriteRows(job, row, count);
            row += count;
            const int percent = int(int64_t(row) * 100 / job.height);
            if (percent > last) {
                last = percent;
                ReportProgress(kWriting, percent);
            }
        }
    }
    jpeg_finish_compress(&c);
}

void SetErrorHandler(Job& job) {
    job.cinfo.err = jpeg_std_error(&job.trap.manager);
    job.trap.manager.error_exit = JumpBack;
    job.trap.manager.emit_message = IgnoreMessage;  // warnings are not the user's business
    job.trap.manager.output_message = IgnoreOutput;
}

bool RunLibrary(Job& job) {
    SetErrorHandler(job);
    if (setjmp(job.trap.back)) {
        jpeg_destroy_compress(&job.cinfo);
        return false;
    }
    jpeg_create_compress(&job.cinfo);
    Compress(job);
    jpeg_destroy_compress(&job.cinfo);
    return !job.stopped;
}

Encoded Encode(const HDIB& image, JpegKind kind, int quality, const JpegSettings& s, bool progress) {
    Encoded result;
    if (!image || DibBitCount(image) != 24 || DibWidth(image) <= 0 || DibHeight(image) <= 0) return result;
    if (kind != JpegKind::Grey && kind != JpegKind::Colour && kind != JpegKind::AnaglyphColour) return result;

    auto job = std::make_unique<Job>();
    job->width = DibWidth(image);
    job->height = DibHeight(image);
    job->bits = DibBits(image);
    job->rowBytes = DibRowBytes(job->width, 24);
    job->kind = kind;
    job->quality = std::clamp(quality, 1, 100);
    job->settings = s;
    job->progress = progress;
    // Rows are stored bottom-up; the library wants the top row first.
    job->rows.resize(size_t(job->height));
    for (int i = 0; i < job->height; ++i)
        job->rows[size_t(i)] = const_cast<JSAMPROW>(job->bits + job->rowBytes * size_t(job->height - 1 - i));
    if (kind == JpegKind::Grey) job->grey.resize(size_t(job->width) * kRowsPerCall);

    const bool done = RunLibrary(*job);
    if (done) {
        result.data = std::move(job->out);
        result.size = job->outSize;
    }
    return result;
}

// ---- Strips ----

// The markers of a JPEG that the strips are joined by: where the frame header's height is and where the
// entropy-coded data of its one scan start; false for bytes this encoder did not make.
bool FindFrameAndScan(const uint8_t* jpeg, size_t size, size_t* heightAt, size_t* dataAt) {
    size_t at = 2;
    *heightAt = 0;
    while (jpeg && at + 4 <= size && jpeg[at] == 0xFF) {
        const uint8_t marker = jpeg[at + 1];
        const size_t length = size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
        if (length < 2 || at + 2 + length > size) return false;
        if (marker == 0xC0 || marker == 0xC1) *heightAt = at + 5;
        if (marker == 0xDA) {
            *dataAt = at + 2 + length;
            return *heightAt != 0 && size >= *dataAt + 2 && jpeg[size - 2] == 0xFF && jpeg[size - 1] == 0xD9;
        }
        at += 2 + length;
    }
    return false;
}

// The joined file as pieces of the strips' bytes, in order: the first strip's head with the whole
// height in its frame header (`height` holds those two bytes), each strip's entropy-coded data with a
// restart marker before all but the first, the end marker. False when a strip is not one of ours.
using Piece = std::pair<const uint8_t*, size_t>;
bool StripPieces(const std::vector<JpegStrip>& strips, int height, uint8_t (&bigEndian)[2], std::vector<Piece>& pieces) {
    static const uint8_t kRestart7[] = {0xFF, 0xD7}, kEnd[] = {0xFF, 0xD9};
    if (strips.empty() || height <= 0 || height > 65535) return false;
    bigEndian[0] = uint8_t(height >> 8);
    bigEndian[1] = uint8_t(height);
    for (size_t i = 0; i < strips.size(); ++i) {
        const uint8_t* bytes = strips[i].data.get();
        const size_t size = strips[i].size;
        size_t heightAt = 0, dataAt = 0;
        if (!FindFrameAndScan(bytes, size, &heightAt, &dataAt)) return false;
        if (i == 0) {
            pieces.push_back({bytes, heightAt});
            pieces.push_back({bigEndian, 2});
            pieces.push_back({bytes + heightAt + 2, size - 2 - (heightAt + 2)});
        } else {
            // Every strip before holds a multiple of eight restart intervals: this one's own markers
            // keep their numbers, and the marker before its first interval is the eighth.
            pieces.push_back({kRestart7, 2});
            pieces.push_back({bytes + dataAt, size - 2 - dataAt});
        }
    }
    pieces.push_back({kEnd, 2});
    return true;
}

}  // namespace

struct JpegStripEncoder::State {
    Job job;
    bool failed = false;
};

namespace {

bool StartStrip(Job& job) {
    if (setjmp(job.trap.back)) return false;
    StartCompress(job, true);
    return true;
}

bool WriteStrip(Job& job, int count) {
    if (setjmp(job.trap.back)) return false;
    WriteRows(job, 0, count);
    return true;
}

bool FinishStrip(Job& job) {
    if (setjmp(job.trap.back)) return false;
    jpeg_finish_compress(&job.cinfo);
    return true;
}

// True when `bytes` are whole APPn or COM segments one after the other, each with its marker and a
// length that ends inside them.
bool MetadataWellFormed(const std::vector<uint8_t>& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at < 4 || bytes[at] != 0xFF) return false;
        const uint8_t marker = bytes[at + 1];
        if (!((marker >= kJpegApp0 && marker <= 0xEF) || marker == kJpegCom)) return false;
        const size_t length = size_t(bytes[at + 2]) << 8 | bytes[at + 3];
        if (length < 2 || length > bytes.size() - at - 2) return false;
        at += 2 + length;
    }
    return true;
}

// Puts encoded bytes (pieces of them, in order), with the metadata segments when they are given, in
// place of the file at `path`; the old file stays whole on any failure. The encoder's output holds no
// EXIF of its own, so the segments go in right after its start-of-image marker, which begins the first
// piece.
bool WriteFile(Prompt* prompt, AtomicFile& file, const std::string& path, const std::vector<Piece>& pieces,
               const std::vector<uint8_t>* metadata) {
    if (pieces.empty() || !pieces[0].first || pieces[0].second < 2) {
        file.Abandon();
        return false;
    }
    bool written = file.Write(pieces[0].first, 2);
    if (metadata && !metadata->empty() && MetadataWellFormed(*metadata))
        written = written && file.Write(metadata->data(), metadata->size());
    written = written && file.Write(pieces[0].first + 2, pieces[0].second - 2);
    for (size_t i = 1; i < pieces.size(); ++i) written = written && file.Write(pieces[i].first, pieces[i].second);
    if (!written || !file.Commit()) {
        file.Abandon();
        Warn(prompt, path, kTextCannotSave);
        return false;
    }
    return true;
}

// Bisection over the quality for the largest one whose bytes fit in maxBytes. The encoder is
// deterministic, so the bytes of the trial at `lower` are the result itself: they are kept instead of
// being encoded a second time. Nothing fitted: quality 1 was never tried, and is the result all the same.
Encoded EncodeToSize(const HDIB& image, JpegKind kind, uint64_t maxBytes, const JpegSettings& s, int* used) {
    int lower = 1, upper = 100, quality = 60;
    Encoded kept;
    for (int trial = 0; trial < 30; ++trial) {
        Encoded bytes = Encode(image, kind, quality, s, false);
        if (!bytes) return {};
        int halved = 0, next = 0;
        if (bytes.size <= maxBytes) {
            halved = upper - quality;
            next = quality + halved / 2;
            lower = quality;
            kept = std::move(bytes);
        } else {
            halved = quality - lower;
            next = lower + halved / 2;
            upper = quality;
        }
        if (halved < 2) break;
        quality = next;
    }
    if (!kept) kept = Encode(image, kind, lower, s, true);
    *used = lower;
    return kept;
}

}  // namespace

JpegStripEncoder::JpegStripEncoder() : state_(std::make_unique<State>()) {}

JpegStripEncoder::~JpegStripEncoder() {
    jpeg_destroy_compress(&state_->job.cinfo);  // nothing when it was never created
}

bool JpegStripEncoder::Start(int width, int height, JpegKind kind, int quality, const JpegSettings& s) {
    Job& job = state_->job;
    if (job.cinfo.mem || width <= 0 || height <= 0) return false;
    if (kind != JpegKind::Grey && kind != JpegKind::Colour && kind != JpegKind::AnaglyphColour) return false;
    job.width = width;
    job.height = height;
    job.kind = kind;
    job.quality = std::clamp(quality, 1, 100);
    job.settings = s;
    SetErrorHandler(job);
    jpeg_create_compress(&job.cinfo);
    state_->failed = !StartStrip(job);
    return !state_->failed;
}

bool JpegStripEncoder::Write(const uint8_t* const* rows, int count) {
    Job& job = state_->job;
    if (state_->failed || !job.cinfo.mem || count < 0 || int(job.cinfo.next_scanline) + count > job.height) return false;
    job.rows.resize(size_t(count));
    for (int i = 0; i < count; ++i) job.rows[size_t(i)] = const_cast<JSAMPROW>(rows[i]);
    if (job.kind == JpegKind::Grey) job.grey.resize(size_t(job.width) * size_t(count));
    state_->failed = !WriteStrip(job, count);
    return !state_->failed;
}

JpegStrip JpegStripEncoder::Finish() {
    Job& job = state_->job;
    if (state_->failed || !job.cinfo.mem || int(job.cinfo.next_scanline) != job.height || !FinishStrip(job)) {
        state_->failed = true;
        return {};
    }
    JpegStrip strip;
    strip.data = std::move(job.out);
    strip.size = job.outSize;
    return strip;
}

std::vector<uint8_t> JpegJoinStrips(const std::vector<JpegStrip>& strips, int height) {
    uint8_t bigEndian[2];
    std::vector<Piece> pieces;
    if (!StripPieces(strips, height, bigEndian, pieces)) return {};
    std::vector<uint8_t> out;
    for (const Piece& piece : pieces) out.insert(out.end(), piece.first, piece.first + piece.second);
    return out;
}

bool JpegSaveStrips(Prompt* prompt, const std::string& path, const std::vector<JpegStrip>& strips, int height,
                    const std::vector<uint8_t>* exif) {
    uint8_t bigEndian[2];
    std::vector<Piece> pieces;
    if (!StripPieces(strips, height, bigEndian, pieces)) return false;
    AtomicFile file;
    if (!file.Open(path)) {
        Warn(prompt, path, kTextCannotOpen);
        return false;
    }
    return WriteFile(prompt, file, path, pieces, exif);
}

std::vector<uint8_t> JpegEncode(const HDIB& image, JpegKind kind, int quality, const JpegSettings& s,
                                const std::vector<uint8_t>* metadata) {
    const Encoded bytes = Encode(image, kind, quality, s, false);
    if (!bytes) return {};
    const uint8_t* data = bytes.data.get();
    const size_t size = bytes.size;
    if (!metadata || metadata->empty() || !MetadataWellFormed(*metadata) || size < 2) return bytes.Bytes();
    std::vector<uint8_t> out(data, data + 2);
    out.insert(out.end(), metadata->begin(), metadata->end());
    out.insert(out.end(), data + 2, data + size);
    return out;
}

bool JpegSave(Prompt* prompt, const std::string& path, const HDIB& image, JpegKind kind, int quality,
              const JpegSettings& s, const std::vector<uint8_t>* exif) {
    if (!image || DibBitCount(image) != 24) return false;
    AtomicFile file;
    if (!file.Open(path)) {
        Warn(prompt, path, kTextCannotOpen);
        return false;
    }
    const Encoded bytes = Encode(image, kind, quality, s, true);
    return WriteFile(prompt, file, path, {{bytes.data.get(), bytes.size}}, exif);
}

bool JpegSaveToSize(Prompt* prompt, const std::string& path, const HDIB& image, JpegKind kind, uint64_t maxBytes,
                    const JpegSettings& s, int* usedQuality, const std::vector<uint8_t>* exif) {
    if (!image || DibBitCount(image) != 24) return false;
    AtomicFile file;
    if (!file.Open(path)) {
        Warn(prompt, path, kTextCannotOpen);
        return false;
    }
    // The metadata go into the file too: the picture gets what room they leave.
    const uint64_t exifBytes = exif ? exif->size() : 0;
    int quality = 1;
    const Encoded kept = EncodeToSize(image, kind, maxBytes > exifBytes ? maxBytes - exifBytes : 0, s, &quality);
    if (!kept) {
        file.Abandon();
        if (prompt) prompt->Warning(LoadResString(kTextError), LoadResString(kTextCannotSave));
        return false;
    }
    if (!WriteFile(prompt, file, path, {{kept.data.get(), kept.size}}, exif)) return false;
    if (usedQuality) *usedQuality = quality;
    return true;
}

std::vector<uint8_t> JpegEncodeToSize(const HDIB& image, JpegKind kind, uint64_t maxBytes, const JpegSettings& s,
                                      int* usedQuality) {
    int quality = 1;
    const Encoded bytes = EncodeToSize(image, kind, maxBytes, s, &quality);
    if (!bytes) return {};
    if (usedQuality) *usedQuality = quality;
    return bytes.Bytes();
}

std::vector<uint8_t> JpegPrepareRows(const HDIB& image) {
    if (!image || DibBitCount(image) != 24) return {};
    const int width = DibWidth(image), height = DibHeight(image);
    const size_t line = size_t(width) * 3;
    std::vector<uint8_t> rgb(line * size_t(height));
    for (int i = 0; i < height; ++i) {
        const uint8_t* src = DibRow(image, height - 1 - i);
        uint8_t* dst = rgb.data() + line * size_t(i);
        for (int x = 0; x < width; ++x, src += 3, dst += 3) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
        }
    }
    return rgb;
}

}  // namespace orv
