/*
 * Runs automatic alignment for a pair and keeps the result in a cache file beside the left image.
 * AutoAlign first consults the cache on full runs, then makes grey working copies and has
 * SurfMatch write matches to a control-point file in the work folder. It reads and deletes that
 * file, sharpens the points at full size and hands them to the estimator. A full run writes the
 * result back through AlignmentCacheText. The cache is an ordinary alignment file with four extra
 * keys, read with ParseAlignmentValues and AlignmentFileNumber; WriteCachePosition rewrites it
 * through the same text builder.
 */
#include "align/auto_align.h"

#include <cmath>
#include <filesystem>
#include <system_error>
#include <vector>

#include "align/refine_points.h"
#include "base/atomic_file.h"
#include "base/file_bytes.h"
#include "base/job_context.h"
#include "image/transform.h"
#include "image/warp.h"

namespace orv {

namespace fs = std::filesystem;

namespace {

bool IsFile(const std::string& path) {
    std::error_code ec;
    // The error_code overload makes a missing or unreadable path give false instead of throwing.
    return !path.empty() && fs::is_regular_file(fs::path(path), ec);
}

// A cache file's text; alignment files hold at most 64 KB.
std::optional<std::string> FileText(const std::string& path) {
    const std::optional<std::vector<uint8_t>> bytes = ReadSmallFile(path, 64 * 1024, nullptr);
    if (!bytes) return std::nullopt;
    return std::string(bytes->begin(), bytes->end());
}

// Replaces the cache file only once the new one is whole.
bool WriteText(const std::string& path, const std::string& text) {
    AtomicFile file;
    return file.Open(path, 0644) && file.Write(text.data(), text.size()) && file.Commit();
}

// The values of a valid cache file with its extra keys; nothing for a missing or spoilt one, or one
// whose "AlignmentValueFile" is 0.
std::optional<AutoAlignOutcome> ReadCache(const std::string& path) {
    const std::optional<std::string> text = FileText(path);
    if (!text) return std::nullopt;
    // Default values serve as `current`; any key the file leaves out reads as 0.
    const std::optional<AlignmentValues> values = ParseAlignmentValues(*text, AlignmentValues{}, nullptr);
    if (!values) return std::nullopt;
    AutoAlignOutcome out;
    out.values = *values;
    out.fromCache = true;
    out.matchedCount = 100;  // a stored result counts as a good one
    out.nearFarRange = AlignmentFileNumber(*text, "Near_Far_Point").value_or(0);
    // Mean_Error_H holds the error times 10000, truncated, so a stored 1234 reads back as 0.1234.
    out.meanVerticalError = AlignmentFileNumber(*text, "Mean_Error_H").value_or(0) / 10000.0;
    return out;
}

}  // namespace

std::string AlignmentCachePath(const std::string& leftPath) {
    const fs::path left = fs::path(leftPath);
    // For example, "/photos/p1.jpg" gives "/photos/alignment/p1.alv"; replace_extension also adds
    // ".alv" to a name without an extension.
    return (left.parent_path() / "alignment" / left.filename().replace_extension(".alv")).string();
}

std::string AlignmentCacheText(const AlignmentValues& values, int nearFarRange, int W, int H,
                               double meanVerticalError) {
    AlignmentValues stored = values;
    // The lens setting is not kept, so every cache records 35.
    stored.focalLength = 35;
    // Clamping to ±2e9 keeps the int64 conversion defined; a NaN or infinite error is stored as 0.
    const double error = std::isfinite(meanVerticalError) ? std::clamp(meanVerticalError * 10000, -2e9, 2e9) : 0;
    return AlignmentValuesText(stored) + "Near_Far_Point=" + std::to_string(nearFarRange) + "\r\n" +
           "Image_Width=" + std::to_string(W) + "\r\nImage_Height=" + std::to_string(H) + "\r\n" +
           "Mean_Error_H=" + std::to_string(int64_t(error)) + "\r\n";
}

bool WriteCachePosition(const std::string& cachePath, int offsetX, int offsetY) {
    const std::optional<std::string> text = FileText(cachePath);
    if (!text) return false;
    // Re-parsing passes the values through clamping and forces the lens to 35 again when
    // rewritten; an extra key that is missing is written back as 0.
    std::optional<AlignmentValues> values = ParseAlignmentValues(*text, AlignmentValues{}, nullptr);
    if (!values) return false;
    values->offsetX = offsetX;
    values->offsetY = offsetY;
    const std::string updated = AlignmentCacheText(
        *values, AlignmentFileNumber(*text, "Near_Far_Point").value_or(0), AlignmentFileNumber(*text, "Image_Width").value_or(0),
        AlignmentFileNumber(*text, "Image_Height").value_or(0), AlignmentFileNumber(*text, "Mean_Error_H").value_or(0) / 10000.0);
    return WriteText(cachePath, updated);
}

AutoAlignOutcome AutoAlign(const std::string& leftPath, const HDIB& left, const HDIB& right,
                           const AutoAlignSettings& settings, const AlignmentRun& run, bool recompute,
                           const std::string& workFolder) {
    // Attempt 0 marks the quick run, which leaves the cache alone.
    const bool quick = run.attempt == 0;
    const std::string cache = IsFile(leftPath) ? AlignmentCachePath(leftPath) : std::string();
    if (!cache.empty() && !quick && IsFile(cache)) {
        if (!recompute)
            if (std::optional<AutoAlignOutcome> cached = ReadCache(cache)) return *cached;
        // Reached with `recompute` set or with a cache that fails to parse; the file is removed
        // before computing, even if this run then finds nothing. A failed removal is ignored.
        std::error_code ec;
        fs::remove(fs::path(cache), ec);
    }

    AutoAlignOutcome out;
    // Null images give a zeroed outcome with matchedCount 0, after any cache removal above.
    if (!left || !right) return out;
    const int W = DibWidth(left), H = DibHeight(left);
    const WorkingSize size = WorkingSizeFor(run, settings.precise);
    const auto [w, h] = WorkingDimensions(W, H, size.longerSide);
    // Barrel distortion corrected first, on copies, when asked.
    HDIB straightLeft, straightRight;
    const bool barrel = settings.barrelBefore && !quick && settings.barrelAmount != 0;
    if (barrel) {
        // The amount is clamped to -900..900, the same range a side's barrel value is kept in.
        straightLeft = ImageWarpBarrel(left, std::clamp(settings.barrelAmount, -900, 900));
        straightRight = ImageWarpBarrel(right, std::clamp(settings.barrelAmount, -900, 900));
    }
    // Grey copies come from the straightened images when they exist, so the points refer to the
    // corrected geometry.
    const HDIB greyLeft = ImageGreyScaled(straightLeft ? straightLeft : left, w, h);
    const HDIB greyRight = ImageGreyScaled(straightRight ? straightRight : right, w, h);
    const std::string pointsFile = (fs::path(workFolder) / "output.oto").string();
    if (!greyLeft || !greyRight ||
        !SurfMatch(greyLeft, greyRight, pointsFile, WorkingFactor(W, H, size.longerSide), size.ratio))
        return out;

    std::optional<std::vector<ControlPoint>> points = ReadControlPoints(pointsFile, W, H);
    std::error_code ec;
    // The points file is removed whether or not it parsed.
    fs::remove(fs::path(pointsFile), ec);
    if (!points || points->empty()) return out;
    if (!quick) {
        // The positions sharpened at full size; from far smaller working copies, first on those, so
        // that the full-size search stays a few pixels wide.
        const HDIB& fullLeft = straightLeft ? straightLeft : left;
        const HDIB& fullRight = straightRight ? straightRight : right;
        const double f = WorkingFactor(W, H, size.longerSide);
        // With f = 2.5 the reach is 4 and only the full-size pass runs. With f = 8, a first pass
        // on the working copies uses reach 2, and the full-size reach drops from 9 to ceil(2.4) +
        // 2 = 5.
        int reach = int(std::ceil(f)) + 1;
        if (f > 3) {
            RefineControlPoints(greyLeft, greyRight, 1 / f, 2, W, H, *points);
            reach = int(std::ceil(0.3 * f)) + 2;
        }
        // When the working size already equals the full size, the grey copies are reused instead
        // of being made again.
        if (w == W && h == H) {
            RefineControlPoints(greyLeft, greyRight, 1, reach, W, H, *points);
        } else {
            RefineControlPoints(ImageGreyScaled(fullLeft, W, H), ImageGreyScaled(fullRight, W, H), 1, reach, W, H,
                                *points);
        }
        // A stop here returns an empty outcome and writes no cache.
        if (StopRequested()) return out;
    }
    InitialRejection(*points, W, H);
    const AlignmentEstimate e = EstimateAlignment(*points, W, H, settings, run);
    // With no accepted points the outcome stays zeroed and no cache is written.
    if (e.matchedCount == 0) return out;
    out.values = EstimateToValues(e, settings, run, W, H);
    out.matchedCount = e.matchedCount;
    out.nearFarRange = e.nearFarRange;
    out.meanVerticalError = e.meanVerticalError;
    out.points = e.current;
    out.horizontalOffset = e.horizontalOffset;
    out.verticalShift = e.verticalShift;

    if (!settings.noCache && !cache.empty() && !quick) {
        // Errors in creating the folder or writing the file are not reported; the computed outcome
        // is returned either way.
        fs::create_directory(fs::path(cache).parent_path(), ec);
        WriteText(cache, AlignmentCacheText(out.values, out.nearFarRange, W, H, out.meanVerticalError));
    }
    return out;
}

}  // namespace orv
