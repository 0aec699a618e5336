// Lossless JPEG transforms through TurboJPEG's tjTransform, in memory; only the join, whose widened
// canvas and drop that interface lacks, runs jpegtran, by argument vector and on files of its own.
#include "formats/jpeg/jpeg_lossless.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <turbojpeg.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <memory>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

#include "base/atomic_file.h"
#include "base/file_bytes.h"
#include "formats/exif/exif_commands.h"
#include "formats/exif/exif_edit.h"
#include "formats/jpeg/jpeg_rewrite.h"

// The process environment, handed to posix_spawnp so that jpegtran runs with the same variables,
// PATH among them.
extern char** environ;

namespace orv {

namespace {

// A null error pointer is ignored; a later call overwrites an earlier text.
void SetError(std::string* error, const std::string& text) {
    if (error) *error = text;
}

// libjpeg's fatal errors jump back here instead of ending the process.
struct HeaderError {
    // First member, so that libjpeg's err pointer can be cast back to the whole struct in
    // HeaderJump and ReadHeader.
    jpeg_error_mgr pub;
    jmp_buf jump;
};

[[noreturn]] void HeaderJump(j_common_ptr info) { longjmp(reinterpret_cast<HeaderError*>(info->err)->jump, 1); }
// Installed as emit_message, so warnings and trace messages are dropped and never stop the header
// read.
void HeaderQuiet(j_common_ptr, int) {}

// The only function that calls setjmp; it keeps nothing with a destructor.
bool ReadHeader(jpeg_decompress_struct& info, const uint8_t* data, size_t size) {
    // The decompressor is created inside the guarded call, so an error during creation also lands
    // here. The caller must set info.err first, and it destroys the decompressor whether or not
    // this succeeds.
    if (setjmp(reinterpret_cast<HeaderError*>(info.err)->jump)) return false;
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, data, static_cast<unsigned long>(size));
    return jpeg_read_header(&info, TRUE) == JPEG_HEADER_OK;
}

// Owns one TurboJPEG handle and destroys it on scope exit; a null handle from a failed init is
// allowed and simply not destroyed.
struct TjHandle {
    tjhandle handle;
    explicit TjHandle(tjhandle h) : handle(h) {}
    ~TjHandle() {
        if (handle) tjDestroy(handle);
    }
    TjHandle(const TjHandle&) = delete;
    TjHandle& operator=(const TjHandle&) = delete;
};

// A picture of the JPEG decoded at the smallest scale whose long side is still at least 160 pixels
// (the thumbnail's), in the file's own orientation; null when it cannot be decoded.
HDIB DecodePreview(const std::vector<uint8_t>& jpeg) {
    TjHandle tj(tjInitDecompress());
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    if (!tj.handle || tjDecompressHeader3(tj.handle, jpeg.data(), jpeg.size(), &width, &height, &subsampling,
                                          &colourspace) != 0)
        return {};
    // Each available factor is tried. One qualifies when the scaled long side is at least 160, or
    // at least the full long side for a smaller picture, and the smallest qualifying area wins. If
    // none is smaller, the full size stays. For example, a 4000 x 3000 picture at 1/8 gives 500 x
    // 375.
    int count = 0;
    const tjscalingfactor* factors = tjGetScalingFactors(&count);
    int bestW = width, bestH = height;
    for (int i = 0; factors && i < count; ++i) {
        const int w = TJSCALED(width, factors[i]), h = TJSCALED(height, factors[i]);
        if (std::max(w, h) >= std::min(160, std::max(width, height)) && w * int64_t(h) < bestW * int64_t(bestH)) {
            bestW = w;
            bestH = h;
        }
    }
    HDIB preview = DibCreate(bestW, bestH, 24);
    if (!preview) return {};
    const int pitch = int(DibRowBytes(bestW, 24));
    // Decoded straight into the DIB's bits, bottom row first and with the DIB's own row pitch. A
    // decode that only warns still counts as a picture.
    if (tjDecompress2(tj.handle, jpeg.data(), jpeg.size(), DibBits(preview), bestW, pitch, bestH, TJPF_BGR,
                      TJFLAG_BOTTOMUP) != 0 &&
        tjGetErrorCode(tj.handle) != TJERR_WARNING)
        return {};
    return preview;
}

// With the markers copied, the EXIF segment is brought up to date for the new picture: its pixel size,
// a thumbnail of the new picture, and orientation 1 after a turn. A file without EXIF stays as it is.
void RefreshExif(std::vector<uint8_t>& jpeg, bool turned, const JpegSettings& settings) {
    // Nothing is done unless the JPEG already carries an EXIF segment.
    std::vector<uint8_t> segment = ExifSegmentOf(jpeg.data(), jpeg.size());
    if (segment.empty()) return;
    // The size is read from the transformed bytes, so it is the picture's new size after a turn or
    // crop.
    const std::optional<JpegHeaderInfo> header = JpegReadHeaderInfo(jpeg.data(), jpeg.size());
    if (!header) return;
    const HDIB preview = DecodePreview(jpeg);
    // Orientation 1 is asked for only after a turn, signalled by 1 here; flips and crops pass 0.
    if (!ExifRefreshSegmentFor(segment, preview, header->width, header->height, turned ? 1 : 0, settings)) return;
    std::vector<uint8_t> out;
    // The bytes are swapped only when the rewrite succeeded; on any failure along the way the JPEG
    // is left as the transform produced it.
    if (JpegRewriteBytes(jpeg.data(), jpeg.size(), JpegRewriteMode::PutExif, segment, out) == kRewriteOk)
        jpeg.swap(out);
}

bool WriteAtomically(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    AtomicFile file;
    // Open, Write and Commit stop at the first failure, and every failure gives the same message.
    if (!file.Open(path) || !file.Write(bytes.data(), bytes.size()) || !file.Commit()) {
        SetError(error, "cannot write " + path);
        return false;
    }
    return true;
}

bool ReadJpeg(const std::string& path, std::vector<uint8_t>& bytes, std::string* error) {
    if (!ReadWholeFile(path, bytes)) {
        SetError(error, "cannot read " + path);
        return false;
    }
    return true;
}

// Runs jpegtran with these arguments, its output thrown away; true when it ended with status 0 or 2
// (warnings only) and wrote `output`.
bool RunJpegtran(const std::vector<std::string>& args, const std::string& output, std::string* error) {
    // posix_spawnp needs non-const char pointers, so the program name and every argument are
    // copied into strings that outlive the call.
    std::vector<char*> argv;
    std::string program = "jpegtran";
    argv.push_back(program.data());
    std::vector<std::string> copies = args;
    for (std::string& a : copies) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // All three standard streams go to /dev/null, so jpegtran can neither wait for input nor print
    // to the caller's terminal.
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // The p form searches PATH for jpegtran.
    const int spawned = posix_spawnp(&pid, "jpegtran", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        SetError(error, "cannot start jpegtran");
        return false;
    }
    int status = 0;
    // The wait is repeated when a signal interrupts it, so the exit status is always that of the
    // finished child.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    struct stat st {};
    // Success needs a normal exit with status 0 or 2 and an output file that exists and is not
    // empty.
    const bool ok = WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 2) &&
                    stat(output.c_str(), &st) == 0 && st.st_size > 0;
    if (!ok) SetError(error, "jpegtran could not join the images");
    return ok;
}

// Gives 0 when the file cannot be examined.
off_t FileSize(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

}  // namespace

std::optional<JpegHeaderInfo> JpegReadHeaderInfo(const uint8_t* data, size_t size) {
    jpeg_decompress_struct info {};
    HeaderError err {};
    info.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = HeaderJump;
    err.pub.emit_message = HeaderQuiet;
    std::optional<JpegHeaderInfo> result;
    if (size > 0 && ReadHeader(info, data, size)) {
        JpegHeaderInfo h;
        h.width = int(info.image_width);
        h.height = int(info.image_height);
        // The largest horizontal and vertical sampling factors over all components fix the MCU
        // size used to align crops and to check that two images can be joined.
        h.progressive = info.progressive_mode;
        for (int c = 0; c < info.num_components; ++c) {
            h.maxSamplingH = std::max(h.maxSamplingH, info.comp_info[c].h_samp_factor);
            h.maxSamplingV = std::max(h.maxSamplingV, info.comp_info[c].v_samp_factor);
        }
        result = h;
    }
    jpeg_destroy_decompress(&info);
    return result;
}

std::vector<uint8_t> JpegTransformBytes(const uint8_t* data, size_t size, const LosslessRequest& request,
                                        const JpegSettings& settings, std::string* error) {
    const std::optional<JpegHeaderInfo> header = JpegReadHeaderInfo(data, size);
    if (!header) {
        SetError(error, "not a JPEG file that can be read");
        return {};
    }
    // A copy returns the input bytes unchanged once they parse as a JPEG; copyMarkers has no
    // effect here.
    if (request.op == LosslessOp::Copy) return std::vector<uint8_t>(data, data + size);

    tjtransform t {};
    // TRIM drops edge blocks that cannot be moved losslessly, and COPYNONE strips every extra
    // marker when markers are not wanted.
    t.options = TJXOPT_TRIM | (request.copyMarkers ? 0 : TJXOPT_COPYNONE);
    switch (request.op) {
    case LosslessOp::Rotate90: t.op = TJXOP_ROT90; break;
    case LosslessOp::Rotate180: t.op = TJXOP_ROT180; break;
    case LosslessOp::Rotate270: t.op = TJXOP_ROT270; break;
    case LosslessOp::FlipHorizontal: t.op = TJXOP_HFLIP; break;
    case LosslessOp::FlipVertical: t.op = TJXOP_VFLIP; break;
    case LosslessOp::Crop: {
        if (request.width < 1 || request.height < 1 || request.x < 0 || request.y < 0 ||
            int64_t(request.x) + request.width > header->width || int64_t(request.y) + request.height > header->height) {
            SetError(error, "the crop region does not lie inside the " + std::to_string(header->width) + " x " +
                                std::to_string(header->height) + " image");
            return {};
        }
        // The corner moves back to the MCU grid, the region growing by as much, as jpegtran does.
        const int mcuW = 8 * header->maxSamplingH, mcuH = 8 * header->maxSamplingV;
        // The corner is moved down to the MCU grid and the size grows by the same amount. For
        // example, with maxSamplingH 2 the MCU is 16 wide, so x 37 and width 100 become x 32 and
        // width 105.
        t.r.x = request.x - request.x % mcuW;
        t.r.y = request.y - request.y % mcuH;
        t.r.w = request.width + request.x % mcuW;
        t.r.h = request.height + request.y % mcuH;
        t.op = TJXOP_NONE;
        t.options |= TJXOPT_CROP;
        break;
    }
    case LosslessOp::Copy: break;
    }

    TjHandle tj(tjInitTransform());
    unsigned char* out = nullptr;
    unsigned long outSize = 0;
    if (!tj.handle) {
        SetError(error, "out of memory");
        return {};
    }
    const int rc = tjTransform(tj.handle, data, size, 1, &out, &outSize, &t, 0);
    // The output buffer belongs to TurboJPEG and is released with tjFree when this scope ends, on
    // the error path as well.
    const std::unique_ptr<unsigned char, void (*)(unsigned char*)> owned(out, tjFree);
    // A warning (damaged data the decoder got past) still gives the whole result, as with jpegtran.
    if ((rc != 0 && tjGetErrorCode(tj.handle) != TJERR_WARNING) || !out || outSize == 0) {
        SetError(error, std::string("cannot transform the JPEG: ") + tjGetErrorStr2(tj.handle));
        return {};
    }
    std::vector<uint8_t> result(out, out + outSize);
    // EXIF is refreshed only when markers were copied, since otherwise the output has no EXIF
    // segment to update.
    if (request.copyMarkers) {
        const bool turned = request.op == LosslessOp::Rotate90 || request.op == LosslessOp::Rotate180 ||
                            request.op == LosslessOp::Rotate270;
        RefreshExif(result, turned, settings);
    }
    return result;
}

bool JpegTransformFile(const std::string& source, const std::string& output, const LosslessRequest& request,
                       const JpegSettings& settings, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!ReadJpeg(source, bytes, error)) return false;
    const std::vector<uint8_t> result = JpegTransformBytes(bytes.data(), bytes.size(), request, settings, error);
    // An empty result means the transform failed, and JpegTransformBytes has already set the error
    // text.
    return !result.empty() && WriteAtomically(output, result, error);
}

bool LosslessRotate(const std::string& source, const std::string& output, int kind, bool copyMarkers,
                    const JpegSettings& settings, std::string* error) {
    LosslessRequest request;
    request.copyMarkers = copyMarkers;
    // Kind 3 takes the turn from the EXIF orientation: 6 gives 90, 3 gives 180, 8 gives 270, and
    // anything else gives a plain copy.
    if (kind == 3) {
        ExifFileState state;
        ExifFileOp(source, ExifFileMode::ReadOrientation, state);
        kind = state.orientation == 6 ? 0 : state.orientation == 3 ? 1 : state.orientation == 8 ? 2 : 3;
    }
    // Kinds 0, 1 and 2 are the three turns; any other value becomes a copy.
    request.op = kind == 0 ? LosslessOp::Rotate90 : kind == 1 ? LosslessOp::Rotate180
                 : kind == 2 ? LosslessOp::Rotate270 : LosslessOp::Copy;
    return JpegTransformFile(source, output, request, settings, error);
}

SplitHalves SplitHalvesOf(int width) {
    // The first value is half the width rounded up to a multiple of 16, and the second is the
    // rest. For example, width 1000 gives 512 and 488.
    const int u = (width / 2 + 15) / 16 * 16;
    return {u, width - u};
}

bool LosslessSplit(const std::string& source, const std::string& first, const std::string& second, bool swap,
                   bool copyMarkers, const JpegSettings& settings, std::string* error) {
    std::vector<uint8_t> bytes;
    if (!ReadJpeg(source, bytes, error)) return false;
    const std::optional<JpegHeaderInfo> header = JpegReadHeaderInfo(bytes.data(), bytes.size());
    if (!header) {
        SetError(error, source + " is not a JPEG file that can be read");
        return false;
    }
    const SplitHalves halves = SplitHalvesOf(header->width);
    if (halves.width < 1) {
        SetError(error, source + " is too narrow to split");
        return false;
    }
    // The transformer writes sequential files whatever the source was.
    std::vector<uint8_t> parts[2];
    // Both halves are cut from the same source bytes at full height, and nothing is written until
    // both cuts have succeeded.
    for (int side = 0; side < 2; ++side) {
        LosslessRequest request;
        request.op = LosslessOp::Crop;
        request.copyMarkers = copyMarkers;
        request.x = side == 0 ? 0 : halves.start;
        request.width = halves.width;
        request.height = header->height;
        parts[side] = JpegTransformBytes(bytes.data(), bytes.size(), request, settings, error);
        if (parts[side].empty()) return false;
    }
    // Swap decides which half goes to the first path.
    return WriteAtomically(first, parts[swap ? 1 : 0], error) && WriteAtomically(second, parts[swap ? 0 : 1], error);
}

bool LosslessJoin(const std::string& output, const std::string& first, const std::string& second, bool swap,
                  bool sameWidth, bool copyMarkers, const std::string& workFolder, std::string* error) {
    std::vector<uint8_t> left, right;
    // With swap set, the second file becomes the left part of the join.
    if (!ReadJpeg(swap ? second : first, left, error) || !ReadJpeg(swap ? first : second, right, error)) return false;
    const std::optional<JpegHeaderInfo> a = JpegReadHeaderInfo(left.data(), left.size());
    const std::optional<JpegHeaderInfo> b = JpegReadHeaderInfo(right.data(), right.size());
    if (!a || !b) {
        SetError(error, "not a JPEG file that can be read");
        return false;
    }
    // The two images must have the same MCU size for one to be dropped into the other without
    // re-encoding.
    if (a->maxSamplingH != b->maxSamplingH || a->maxSamplingV != b->maxSamplingV) {
        SetError(error, "the two images are sampled differently and cannot be joined without re-encoding");
        return false;
    }
    // Each width is floored to a multiple of 16 and the height is the smaller of the two. For
    // example, widths 1000 and 990 give 992 and 976, or 976 for both with sameWidth.
    int leftWidth = a->width / 16 * 16, rightWidth = b->width / 16 * 16;
    if (sameWidth) leftWidth = rightWidth = std::min(leftWidth, rightWidth);
    const int height = std::min(a->height, b->height);
    if (leftWidth < 16 || rightWidth < 16) {
        SetError(error, "the images are too narrow to join");
        return false;
    }
    // Each image cut to its part of the canvas, in memory; then jpegtran widens the left one's canvas
    // and drops the right one in.
    const JpegSettings settings;
    LosslessRequest cut;
    cut.op = LosslessOp::Crop;
    cut.height = height;
    cut.copyMarkers = copyMarkers;
    cut.width = leftWidth;
    const std::vector<uint8_t> leftCut = JpegTransformBytes(left.data(), left.size(), cut, settings, error);
    cut.width = rightWidth;
    // The right part never keeps its markers, so the joined file carries only the left image's
    // markers.
    cut.copyMarkers = false;
    const std::vector<uint8_t> rightCut = JpegTransformBytes(right.data(), right.size(), cut, settings, error);
    if (leftCut.empty() || rightCut.empty()) return false;

    // The work files have fixed names inside workFolder, so two joins sharing a folder would
    // overwrite each other's files.
    const std::string m0 = workFolder + "/MT000.JPG", m1 = workFolder + "/MT001.JPG", m2 = workFolder + "/MT002.JPG";
    const std::string joined = workFolder + "/MT003.JPG";
    const auto removeAll = [&] {
        for (const std::string* p : {&m0, &m1, &m2, &joined}) unlink(p->c_str());
    };
    const std::vector<std::string> copy = {"-copy", copyMarkers ? "all" : "none"};
    // Prepends the marker-copy option to each jpegtran argument list.
    const auto with = [&](std::vector<std::string> args) {
        args.insert(args.begin(), copy.begin(), copy.end());
        return args;
    };
    // For example, left and right widths of 992 and height 1500 give the drop offset +992+0 and
    // the canvas 1984x1500+0+0.
    const std::string offset = "+" + std::to_string(leftWidth) + "+0";
    const std::string canvas = std::to_string(leftWidth + rightWidth) + "x" + std::to_string(height) + "+0+0";
    // The first run crops the left cut to the wider canvas; the second drops the right cut onto
    // that canvas at the offset.
    bool ok = WriteAtomically(m0, leftCut, error) && WriteAtomically(m1, rightCut, error) &&
              RunJpegtran(with({"-crop", canvas, "-outfile", m2, m0}), m2, error) &&
              RunJpegtran(with({"-drop", offset, m1, "-outfile", joined, m2}), joined, error);
    // Huffman tables made for the canvas's grey fill code the dropped image badly: optimised ones then.
    if (ok && FileSize(joined) > 1.2 * double(FileSize(m0) + FileSize(m1)))
        ok = RunJpegtran(with({"-optimize", "-drop", offset, m1, "-outfile", joined, m2}), joined, error);
    std::vector<uint8_t> result;
    if (ok) ok = ReadJpeg(joined, result, error);
    // The work files are removed whether the join succeeded or failed, once the result has been
    // read into memory.
    removeAll();
    if (!ok) return false;
    // EXIF is refreshed with no turn and default settings, so the size and thumbnail stored in the
    // segment match the joined picture.
    if (copyMarkers) RefreshExif(result, false, settings);
    return WriteAtomically(output, result, error);
}

}  // namespace orv
