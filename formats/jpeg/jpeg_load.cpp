// JPEG reading through libjpeg-turbo's classic interface.
//
// libjpeg reports a fatal error by calling error_exit, which must not return; ours jumps back into the
// reader, which then frees everything and gives an empty image. To keep that jump safe, everything the
// decoder owns lives in a Job outside the function that calls setjmp, and no object with a destructor is
// alive in the frames the jump crosses.
#include "formats/jpeg/jpeg_load.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "formats/exif/exif_reader.h"
#include "formats/load_info.h"
#include "image/transform.h"
#include "base/job_context.h"
#include "base/progress.h"

namespace orv {

namespace {

// Thumbnails fit into a square of this side.
constexpr int kThumbnailSide = 160;
// Scan lines asked of libjpeg per call.
constexpr int kBatchLines = 16;
// A progressive file needs a handful of scans; thousands only make a small file take minutes.
constexpr int kMaxScans = 1000;

struct ErrorManager {
    jpeg_error_mgr pub;  // first, so that libjpeg's pointer to it is a pointer to the whole
    jmp_buf jump;
};

[[noreturn]] void JumpBack(j_common_ptr cinfo) {
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

void Silent(j_common_ptr) {}

// Warnings are not shown. Scan data that ends for good before the decoder has reached the last row
// of blocks (the file ends, or a marker other than a restart marker comes) means a cut or damaged file:
// it gives nothing rather than an image that is grey below the damage, and a few bytes claiming a huge
// image then cost no more than their first row. A file that only lacks its end marker, whose later
// progressive scans are missing, or whose restart intervals are damaged (the decoder picks up again at
// the next restart marker) still loads, as libjpeg would show it.
void EmitMessage(j_common_ptr cinfo, int level) {
    if (level >= 0) return;  // trace messages
    cinfo->err->num_warnings++;
    if (!cinfo->is_decompressor) return;
    const auto* d = reinterpret_cast<const jpeg_decompress_struct*>(cinfo);
    const int code = cinfo->err->msg_code;
    // Without a restart interval a restart marker resumes nothing: the scan's data has ended.
    const bool restart =
        d->restart_interval != 0 && d->unread_marker >= JPEG_RST0 && d->unread_marker <= JPEG_RST0 + 7;
    const bool dataEnds = code == JWRN_JPEG_EOF || (code == JWRN_HIT_MARKER && !restart);
    if (dataEnds && d->input_iMCU_row + 1 < d->total_iMCU_rows) JumpBack(cinfo);
}

void LimitScans(j_common_ptr cinfo) {
    if (cinfo->is_decompressor && reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > kMaxScans)
        JumpBack(cinfo);
}

bool SizeAllowed(uint64_t width, uint64_t height) {
    return width >= 1 && height >= 1 && width <= uint64_t(kDibMaxSide) && height <= uint64_t(kDibMaxSide) &&
           width * height <= kMaxLoadPixels;
}

// The thumbnail size: the image fitted into 160 x 160 keeping its proportions, each side at least 1.
void FitSize(int width, int height, int& fitWidth, int& fitHeight) {
    if (height < width) {
        fitWidth = std::min(width, kThumbnailSide);
        fitHeight = int(int64_t(height) * fitWidth / width);
    } else {
        fitHeight = std::min(height, kThumbnailSide);
        fitWidth = int(int64_t(width) * fitHeight / height);
    }
    fitWidth = std::max(fitWidth, 1);
    fitHeight = std::max(fitHeight, 1);
}

// Shrinks a stream of blue-green-red rows into a fixed size: every source row and column belongs to
// the output row and column its position gives by proportion, and each output pixel is the rounded
// average of the source pixels that belong to it.
class BlockAverager {
public:
    bool Start(int sourceWidth, int sourceHeight, int width, int height) {
        sourceHeight_ = sourceHeight;
        width_ = width;
        height_ = height;
        column_.resize(size_t(sourceWidth));
        columnCount_.assign(size_t(width), 0);
        rowCount_.assign(size_t(height), 0);
        sums_.assign(size_t(width) * size_t(height) * 3, 0);
        for (int x = 0; x < sourceWidth; ++x) {
            column_[size_t(x)] = int(int64_t(x) * width / sourceWidth);
            ++columnCount_[size_t(column_[size_t(x)])];
        }
        for (int y = 0; y < sourceHeight; ++y) ++rowCount_[size_t(int64_t(y) * height / sourceHeight)];
        return true;
    }

    void AddRow(int y, const uint8_t* bgr) {
        uint64_t* row = sums_.data() + size_t(int64_t(y) * height_ / sourceHeight_) * size_t(width_) * 3;
        for (size_t x = 0; x < column_.size(); ++x) {
            uint64_t* s = row + size_t(column_[x]) * 3;
            s[0] += bgr[3 * x];
            s[1] += bgr[3 * x + 1];
            s[2] += bgr[3 * x + 2];
        }
    }

    HDIB Finish() const {
        HDIB out = DibCreate(width_, height_, 24);
        if (!out) return out;
        for (int r = 0; r < height_; ++r) {
            uint8_t* dst = DibRow(out, height_ - 1 - r);
            const uint64_t* s = sums_.data() + size_t(r) * size_t(width_) * 3;
            for (int x = 0; x < width_; ++x) {
                const uint64_t n = uint64_t(rowCount_[size_t(r)]) * columnCount_[size_t(x)];
                for (int c = 0; c < 3; ++c) dst[3 * x + c] = n ? uint8_t((s[3 * x + c] + n / 2) / n) : 0;
            }
        }
        return out;
    }

private:
    int sourceHeight_ = 1;
    int width_ = 0;
    int height_ = 0;
    std::vector<int> column_;
    std::vector<uint32_t> columnCount_;
    std::vector<uint32_t> rowCount_;
    std::vector<uint64_t> sums_;
};

// Adobe applications store CMYK inverted (255 = no ink); each of C, M, Y gives R, G, B with K added in.
void CmykToBgr(const uint8_t* cmyk, uint8_t* bgr, int width) {
    for (int x = 0; x < width; ++x, cmyk += 4, bgr += 3) {
        const int k = (255 - cmyk[3]) / 3;
        bgr[2] = uint8_t(255 - std::min(255, (255 - cmyk[0]) + k));
        bgr[1] = uint8_t(255 - std::min(255, (255 - cmyk[1]) + k));
        bgr[0] = uint8_t(255 - std::min(255, (255 - cmyk[2]) + k));
    }
}

// One decode of one JPEG in memory, and everything it owns.
struct Job {
    // What to do.
    const uint8_t* data = nullptr;
    size_t size = 0;
    bool headerOnly = false;
    bool fit = false;  // shrink into the thumbnail size instead of decoding at full size
    int coverWidth = 0, coverHeight = 0;  // decode at the smallest scale that still covers this size

    // What came out.
    int imageWidth = 0;  // as the frame header gives it
    int imageHeight = 0;
    std::string comment;
    HDIB image;

    // libjpeg's state and our buffers.
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    jpeg_progress_mgr progress{};
    bool created = false;
    std::vector<uint8_t> cmyk;  // CMYK lines as libjpeg gives them
    std::vector<uint8_t> bgr;   // lines on their way to the averager
    BlockAverager averager;

    Job() = default;
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;
    ~Job() {
        if (created) jpeg_destroy_decompress(&cinfo);
    }
};

// A decoder reading `data`, with our error handling and scan limit.
void CreateDecoder(jpeg_decompress_struct& c, ErrorManager& err, jpeg_progress_mgr& progress, const uint8_t* data,
                   size_t size) {
    c.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = JumpBack;
    err.pub.output_message = Silent;
    err.pub.emit_message = EmitMessage;
    jpeg_create_decompress(&c);
    progress.progress_monitor = LimitScans;
    c.progress = &progress;
    jpeg_mem_src(&c, data, static_cast<unsigned long>(size));
}

bool Decode(Job& job) {
    jpeg_decompress_struct& c = job.cinfo;
    CreateDecoder(c, job.err, job.progress, job.data, job.size);
    job.created = true;
    jpeg_save_markers(&c, JPEG_COM, 255);  // the comment field keeps 255 bytes at most
    if (jpeg_read_header(&c, TRUE) != JPEG_HEADER_OK) return false;
    if (!SizeAllowed(c.image_width, c.image_height)) return false;
    job.imageWidth = int(c.image_width);
    job.imageHeight = int(c.image_height);
    for (jpeg_saved_marker_ptr m = c.marker_list; m; m = m->next) {
        if (m->marker != JPEG_COM) continue;
        const size_t n = std::min<size_t>(m->data_length, 255);
        // Writers often end the text with a zero byte; the comment is text up to it.
        const void* zero = std::memchr(m->data, 0, n);
        job.comment.assign(reinterpret_cast<const char*>(m->data),
                           zero ? size_t(static_cast<const uint8_t*>(zero) - m->data) : n);
        break;
    }
    if (job.headerOnly) return true;

    bool cmyk = false;
    switch (c.jpeg_color_space) {
    case JCS_GRAYSCALE:
    case JCS_YCbCr:
    case JCS_RGB: c.out_color_space = JCS_EXT_BGR; break;  // the image's own byte order, no swap pass
    case JCS_CMYK:
    case JCS_YCCK: c.out_color_space = JCS_CMYK; cmyk = true; break;
    default: return false;
    }

    int fitWidth = 0, fitHeight = 0;
    if (job.fit) {
        // The smallest of libjpeg's M/8 scales that still covers the thumbnail saves most of the work.
        FitSize(job.imageWidth, job.imageHeight, fitWidth, fitHeight);
        const uint64_t w = c.image_width, h = c.image_height;
        unsigned num = 8;
        for (unsigned m = 1; m < 8; ++m) {
            if ((w * m + 7) / 8 >= uint64_t(fitWidth) && (h * m + 7) / 8 >= uint64_t(fitHeight)) {
                num = m;
                break;
            }
        }
        c.scale_num = num;
        c.scale_denom = 8;
    } else if (job.coverWidth > 0 && job.coverHeight > 0) {
        const uint64_t w = c.image_width, h = c.image_height;
        unsigned num = 8;
        for (unsigned m = 1; m < 8; ++m) {
            if ((w * m + 7) / 8 >= uint64_t(job.coverWidth) && (h * m + 7) / 8 >= uint64_t(job.coverHeight)) {
                num = m;
                break;
            }
        }
        c.scale_num = num;
        c.scale_denom = 8;
    }

    if (!jpeg_start_decompress(&c)) return false;
    const int width = int(c.output_width);
    const int height = int(c.output_height);
    if (c.output_components != (cmyk ? 4 : 3) || !SizeAllowed(c.output_width, c.output_height)) return false;
    const size_t bgrBytes = size_t(width) * 3;
    if (job.fit) {
        job.averager.Start(width, height, fitWidth, fitHeight);
        job.bgr.resize(bgrBytes * kBatchLines);
    } else {
        job.image = DibCreate(width, height, 24);
        if (!job.image) return false;
    }
    if (cmyk) job.cmyk.resize(size_t(width) * 4 * kBatchLines);

    JSAMPROW rows[kBatchLines];
    int reported = -1;
    while (c.output_scanline < c.output_height) {
        if (StopRequested()) return false;  // the job that reads this was stopped
        const int line = int(c.output_scanline);
        const int want = std::min(kBatchLines, height - line);
        for (int k = 0; k < want; ++k) {
            if (cmyk) rows[k] = job.cmyk.data() + size_t(k) * size_t(width) * 4;
            else if (job.fit) rows[k] = job.bgr.data() + size_t(k) * bgrBytes;
            else rows[k] = DibRow(job.image, height - 1 - (line + k));  // straight into the bottom-up rows
        }
        const int got = int(jpeg_read_scanlines(&c, rows, JDIMENSION(want)));
        if (got <= 0) return false;
        for (int k = 0; k < got; ++k) {
            uint8_t* out = job.fit ? job.bgr.data() + size_t(k) * bgrBytes : DibRow(job.image, height - 1 - (line + k));
            if (cmyk) CmykToBgr(rows[k], out, width);
            if (job.fit) job.averager.AddRow(line + k, out);
        }
        const int percent = ProgressPercent(uint64_t(line + got), uint64_t(height));
        if (percent > reported) {
            ReportProgress(kReading, percent);
            reported = percent;
        }
    }
    // Every row is in; what follows the last scan cannot change them, so the rest of the file (up to
    // EOI, or the second image of a multi-picture file) is not read.
    if (job.fit) job.image = job.averager.Finish();
    return bool(job.image);
}

// The only function that calls setjmp: it has no locals, so nothing of its own can be clobbered.
bool Run(Job& job) {
    if (setjmp(job.err.jump)) return false;
    return Decode(job);
}

HDIB LoadFromMemory(const uint8_t* data, size_t size, LoadInfo* info, JpegMode mode, int* fullWidth,
                    int* fullHeight, int coverWidth = 0, int coverHeight = 0) {
    if (info) *info = LoadInfo();
    if (!data || size < 2 || data[0] != 0xFF || data[1] != 0xD8) return {};

    TiffView exif;
    ExifBasics basics;
    if (ExifFindInJpeg(data, size, exif)) basics = ExifReadBasics(exif);

    HDIB image;
    int width = 0, height = 0;
    std::string comment;
    if (mode == JpegMode::Thumbnail && basics.thumbnailLength > 0) {
        // The real size and the comment come from the main image's own header.
        Job header;
        header.data = data;
        header.size = size;
        header.headerOnly = true;
        if (!Run(header)) return {};
        width = header.imageWidth;
        height = header.imageHeight;
        comment = std::move(header.comment);
        Job thumb;
        thumb.data = exif.data + basics.thumbnailOffset;
        thumb.size = size_t(basics.thumbnailLength);
        thumb.fit = true;
        if (Run(thumb)) image = std::move(thumb.image);
    }
    if (!image) {
        Job job;
        job.data = data;
        job.size = size;
        job.fit = mode == JpegMode::Thumbnail;
        // The size asked for is upright; a camera that turns the picture swaps the decoded sides.
        const bool turned = basics.orientation >= 5 && basics.orientation <= 8;
        job.coverWidth = turned ? coverHeight : coverWidth;
        job.coverHeight = turned ? coverWidth : coverHeight;
        if (!Run(job)) return {};
        image = std::move(job.image);
        width = job.imageWidth;
        height = job.imageHeight;
        comment = std::move(job.comment);
    }

    // Turned upright as the camera's EXIF orientation says; values other than 2..8 leave it as decoded.
    if (basics.orientation >= 2 && basics.orientation <= 8) {
        if (HDIB upright = ImageOrient(image, basics.orientation)) image = std::move(upright);
    }

    if (fullWidth) *fullWidth = width;
    if (fullHeight) *fullHeight = height;
    if (info) {
        info->fileType = FileTypeCode::Jpeg;
        info->sourceBits = 24;
        info->sourceWidth = DibWidth(image);
        info->sourceHeight = DibHeight(image);
        info->comment = std::move(comment);
        info->exifOrientation = basics.orientation;
    }
    return image;
}

// The whole file in memory, when it starts like a JPEG. Read rather than mapped: a mapped file that
// another program cuts short would end the process with a bus error.
bool ReadJpegFile(const std::string& path, std::unique_ptr<uint8_t[]>& bytes, size_t& size) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= 4;
    uint8_t magic[2] = {};
    // Every file of the reading chain comes here first: look at two bytes before reading a large one.
    ok = ok && pread(fd, magic, 2, 0) == 2 && magic[0] == 0xFF && magic[1] == 0xD8;
    if (ok) {
        size = size_t(st.st_size);
        bytes.reset(new (std::nothrow) uint8_t[size]);
        ok = bytes != nullptr;
        size_t done = 0;
        while (ok && done < size) {
            const ssize_t got = pread(fd, bytes.get() + done, size - done, off_t(done));
            if (got < 0 && errno == EINTR) continue;
            if (got <= 0) break;  // the file became shorter: decode what there is
            done += size_t(got);
        }
        size = done;
    }
    close(fd);
    return ok;
}

}  // namespace

HDIB JpegLoadMemory(const uint8_t* data, size_t size, LoadInfo* info, JpegMode mode, int* fullWidth,
                    int* fullHeight) {
    return LoadFromMemory(data, size, info, mode, fullWidth, fullHeight);
}

HDIB JpegLoadCovering(const std::string& path, int width, int height, LoadInfo* info, int* fullWidth, int* fullHeight) {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
    if (!ReadJpegFile(path, bytes, size)) {
        if (info) *info = LoadInfo();
        return {};
    }
    return LoadFromMemory(bytes.get(), size, info, JpegMode::Full, fullWidth, fullHeight, std::max(width, 1),
                          std::max(height, 1));
}

HDIB JpegLoadCoveringMemory(const uint8_t* data, size_t size, int width, int height, LoadInfo* info, int* fullWidth,
                            int* fullHeight) {
    return LoadFromMemory(data, size, info, JpegMode::Full, fullWidth, fullHeight, std::max(width, 1),
                          std::max(height, 1));
}

HDIB JpegLoad(const std::string& path, LoadInfo* info, JpegMode mode, int* fullWidth, int* fullHeight) {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
    if (!ReadJpegFile(path, bytes, size)) {
        if (info) *info = LoadInfo();
        return {};
    }
    return LoadFromMemory(bytes.get(), size, info, mode, fullWidth, fullHeight);
}

// ---- Row by row ----

struct JpegRowReader::State {
    jpeg_decompress_struct cinfo{};
    ErrorManager err{};
    jpeg_progress_mgr progress{};
    bool created = false;
    bool failed = false;
};

namespace {

bool StartRows(JpegRowReader::State& s, const uint8_t* data, size_t size) {
    jpeg_decompress_struct& c = s.cinfo;
    CreateDecoder(c, s.err, s.progress, data, size);
    s.created = true;
    if (jpeg_read_header(&c, TRUE) != JPEG_HEADER_OK) return false;
    if (!SizeAllowed(c.image_width, c.image_height)) return false;
    if (c.jpeg_color_space != JCS_GRAYSCALE && c.jpeg_color_space != JCS_YCbCr && c.jpeg_color_space != JCS_RGB)
        return false;
    c.out_color_space = JCS_EXT_BGR;
    if (!jpeg_start_decompress(&c)) return false;
    return c.output_components == 3;
}

bool OpenRows(JpegRowReader::State& s, const uint8_t* data, size_t size) {
    if (setjmp(s.err.jump)) return false;
    return StartRows(s, data, size);
}

bool ReadRows(JpegRowReader::State& s, uint8_t* const* rows, int count) {
    if (setjmp(s.err.jump)) return false;
    int done = 0;
    while (done < count) {
        const int got = int(jpeg_read_scanlines(&s.cinfo, const_cast<JSAMPARRAY>(rows + done), JDIMENSION(count - done)));
        if (got <= 0) return false;
        done += got;
    }
    return true;
}

}  // namespace

JpegRowReader::JpegRowReader() : state_(std::make_unique<State>()) {}

JpegRowReader::~JpegRowReader() {
    if (state_->created) jpeg_destroy_decompress(&state_->cinfo);
}

bool JpegRowReader::Open(const uint8_t* data, size_t size) {
    if (state_->created || !data || size < 2 || data[0] != 0xFF || data[1] != 0xD8) return false;
    TiffView exif;
    if (ExifFindInJpeg(data, size, exif) && ExifReadBasics(exif).orientation > 1) return false;
    state_->failed = !OpenRows(*state_, data, size);
    return !state_->failed;
}

int JpegRowReader::Width() const { return state_->created ? int(state_->cinfo.output_width) : 0; }
int JpegRowReader::Height() const { return state_->created ? int(state_->cinfo.output_height) : 0; }
int JpegRowReader::RowsRead() const { return state_->created ? int(state_->cinfo.output_scanline) : 0; }

bool JpegRowReader::Read(uint8_t* const* rows, int count) {
    State& s = *state_;
    if (!s.created || s.failed || count < 0 || RowsRead() + count > Height()) return false;
    if (StopRequested() || !ReadRows(s, rows, count)) s.failed = true;
    return !s.failed;
}

bool JpegPeekSize(const uint8_t* data, size_t size, int* width, int* height, int* orientation) {
    if (!data || size < 2 || data[0] != 0xFF || data[1] != 0xD8) return false;
    Job header;
    header.data = data;
    header.size = size;
    header.headerOnly = true;
    if (!Run(header)) return false;
    TiffView exif;
    *width = header.imageWidth;
    *height = header.imageHeight;
    *orientation = ExifFindInJpeg(data, size, exif) ? ExifReadBasics(exif).orientation : 0;
    return true;
}

}  // namespace orv
