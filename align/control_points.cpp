/*
 * Finds matching feature points between the two grey images and passes them to the estimator
 * through a text file. SurfMatch detects keypoints on the left image, raises the Hessian threshold
 * until at most kMaxMatchedKeypoints remain, detects on the right at that threshold and pairs
 * descriptors with MatchFeatures. It then writes one "c" line per match through AtomicFile.
 * ReadControlPoints and ParseControlPoints read such a file back as offsets from the image centre.
 * Progress under kReading rises from 2 toward 100 across these steps.
 */
#include "align/control_points.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstring>
#include <thread>

#include "base/atomic_file.h"
#include "base/file_bytes.h"
#include "base/job_context.h"
#include "base/progress.h"
#include "base/strings.h"
#include "image/parallel.h"

namespace orv {

namespace {

// Limit on the control-point file read back by ReadControlPoints.
constexpr size_t kMaxFileBytes = 64 * 1024 * 1024;
// Starting Hessian threshold; only the left image's count decides how far it is raised.
constexpr long long kFirstThreshold = 500;
// Starting value for the best and second distances, and so the first limit handed to
// SquaredDistance.
constexpr float kNoDistance = 1000000.0f;

// The squared distance between two descriptors, summed in eight lanes so that the compiler can keep
// them in vector registers. Once the running total exceeds `limit` it is returned as it stands: the
// lanes only grow, so the whole distance would exceed the limit too.
float SquaredDistance(const float* a, const float* b, int length, float limit) {
    float lane[8] = {};
    const auto total = [&] {
        return ((lane[0] + lane[1]) + (lane[2] + lane[3])) + ((lane[4] + lane[5]) + (lane[6] + lane[7]));
    };
    int k = 0;
    for (; k + 8 <= length; k += 8) {
        for (int i = 0; i < 8; ++i) {
            const float d = a[k + i] - b[k + i];
            lane[i] += d * d;
        }
        // The lanes are totalled only after every 32 elements (k = 24, 56, ...), so the early exit
        // costs one sum per four blocks.
        if ((k & 31) == 24 && total() > limit) return total();
    }
    for (; k < length; ++k) {
        const float d = a[k] - b[k];
        // The tail elements are spread over the lanes by index.
        lane[k & 7] += d * d;
    }
    return total();
}

GreyImage GreyOf(const HDIB& image) {
    GreyImage grey;
    // Only a non-empty 8-bit image is taken; otherwise the result has null pixels, which SurfMatch
    // checks.
    if (!image || DibBitCount(image) != 8 || DibWidth(image) < 1 || DibHeight(image) < 1) return grey;
    grey.pixels = DibBits(image);
    grey.width = DibWidth(image);
    grey.height = DibHeight(image);
    // Rows use the DIB's padded row length, not the width.
    grey.stride = DibRowBytes(grey.width, 8);
    return grey;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

// A token's value: a whole decimal number, with an optional '+'; nothing otherwise.
std::optional<double> TokenValue(std::string_view s) {
    // A leading '+' is dropped, but "+-5" is kept whole so that from_chars fails on it.
    if (s.size() > 1 && s[0] == '+' && s[1] != '-') s.remove_prefix(1);
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole token must be consumed, so trailing characters refuse the line; from_chars reads
    // the same under any locale.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

// The pair of one "c" line, uncentred.
std::optional<ControlPoint> ParseLine(std::string_view line) {
    ControlPoint p;
    bool have[3] = {};  // x, y, X
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && IsBlank(line[i])) ++i;
        const size_t start = i;
        while (i < line.size() && !IsBlank(line[i])) ++i;
        const std::string_view token = line.substr(start, i - start);
        if (token.empty()) break;
        const char letter = token[0];
        // Tokens starting with any other letter, including the leading "c", are skipped; a
        // repeated letter overwrites the earlier value.
        if (letter != 'x' && letter != 'y' && letter != 'X' && letter != 'Y') continue;
        const std::optional<double> v = TokenValue(token.substr(1));
        if (!v) return std::nullopt;
        switch (letter) {
        case 'x': p.x = *v; have[0] = true; break;
        case 'y': p.y = *v; have[1] = true; break;
        case 'X': p.X = *v; have[2] = true; break;
        default:
            // "Y" completes the pair.
            if (!have[0] || !have[1] || !have[2]) return std::nullopt;
            p.Y = *v;
            return p;
        }
    }
    return std::nullopt;
}

std::optional<std::vector<ControlPoint>> Refuse(std::string* error, const std::string& reason) {
    if (error) *error = reason;
    return std::nullopt;
}

}  // namespace

std::vector<PointMatch> MatchFeatures(const SurfFeatures& left, const SurfFeatures& right, double ratio) {
    std::vector<PointMatch> matches;
    const int length = left.descriptorLength;
    if (length != right.descriptorLength || length <= 0) return matches;
    const int nLeft = int(std::min(left.points.size(), kMaxMatchedKeypoints));
    const int nRight = int(std::min(right.points.size(), kMaxMatchedKeypoints));
    // -1 means no accepted match; each row writes only its own slot, so threads never share one.
    std::vector<int> nearest(size_t(nLeft), -1);

    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<int> done{0};
    // Only the calling thread reports progress, which keeps `reported` free of races.
    int reported = -1;  // touched by the calling thread only
    ParallelRows(nLeft, nRight, [&](int first, int end) {
        for (int i = first; i < end; ++i) {
            const float* a = left.Descriptor(size_t(i));
            const int sign = left.points[size_t(i)].laplacian;
            float best = kNoDistance, second = kNoDistance;
            int bestIndex = -1;
            for (int j = 0; j < nRight; ++j) {
                // Only keypoints with the same Laplacian sign are compared.
                if (right.points[size_t(j)].laplacian != sign) continue;
                // Using `second` as the limit is enough, because a distance above it can change
                // neither best nor second.
                const float d = SquaredDistance(a, right.Descriptor(size_t(j)), length, second);
                if (d < best) {
                    second = best;
                    best = d;
                    bestIndex = j;
                } else if (d < second) {
                    second = d;
                }
            }
            // Ratio test: with ratio 0.7 and second 100, a best of 40 passes (70 > 40) but a best
            // of 80 does not. With a single candidate, second stays at kNoDistance.
            if (bestIndex >= 0 && ratio * double(second) > double(best)) nearest[size_t(i)] = bestIndex;
            const int count = ++done;
            if (std::this_thread::get_id() == caller) {
                // `done` counts rows finished on every thread, so the caller's percentage covers
                // all of them: 20 + 80 * count / nLeft.
                const int percent = 20 + int(80LL * count / nLeft);
                if (percent > reported) {
                    reported = percent;
                    ReportProgress(kReading, percent);
                }
            }
        }
    });
    // Matches are collected in left-index order after all threads finish, so the output does not
    // depend on scheduling.
    for (int i = 0; i < nLeft; ++i)
        if (nearest[size_t(i)] >= 0) matches.push_back({i, nearest[size_t(i)]});
    return matches;
}

long long NextHessianThreshold(long long threshold, size_t n) {
    // At or below 20000 points the threshold grows by half (500 to 750); above, it is multiplied
    // by n / 10000 (35000 points give x3). Both cases saturate at LLONG_MAX.
    if (n <= 20000) return threshold > LLONG_MAX / 15 ? LLONG_MAX : threshold * 15 / 10;
    const long long times = (long long)(std::min<size_t>(n / 10000, size_t(LLONG_MAX)));
    return threshold > LLONG_MAX / times ? LLONG_MAX : threshold * times;
}

std::string ControlPointText(const SurfFeatures& left, const SurfFeatures& right,
                             const std::vector<PointMatch>& matches, float f) {
    std::string text;
    text.reserve(matches.size() * 48 + 32);
    for (const PointMatch& m : matches) {
        const SurfKeypoint& l = left.points[size_t(m.left)];
        const SurfKeypoint& r = right.points[size_t(m.right)];
        text += "c x";
        // Coordinates are scaled by `f` from working-copy pixels to full-size pixels.
        AppendFixed6(text, double(l.x) * f);
        text += " y";
        AppendFixed6(text, double(l.y) * f);
        text += " X";
        AppendFixed6(text, double(r.x) * f);
        text += " Y";
        AppendFixed6(text, double(r.y) * f);
        text += '\n';
    }
    // The summary line does not start with 'c', so the parser skips it.
    text += "Found " + std::to_string(matches.size()) + " matches.\n";
    return text;
}

bool SurfMatch(const HDIB& leftGrey, const HDIB& rightGrey, const std::string& outputPath, float f, double ratio) {
    const GreyImage left = GreyOf(leftGrey);
    if (!left.pixels) return false;
    ReportProgress(kReading, 2);
    const GreyImage right = GreyOf(rightGrey);
    if (!right.pixels) return false;
    ReportProgress(kReading, 4);

    // A higher threshold finds exactly the points of a lower one whose response exceeds it, and the
    // detector gives the strongest first: the left image is searched once with the first threshold,
    // and each later try keeps a shorter run from the front.
    SurfParams params;
    params.hessianThreshold = double(kFirstThreshold);
    std::vector<SurfKeypoint> leftPoints = SurfDetect(left, params);
    long long threshold = kFirstThreshold;
    int progress = 6;
    for (;;) {
        if (StopRequested()) return false;
        const float t = float(threshold);
        // Counts the leading keypoints whose response exceeds t, relying on the detector's
        // strongest-first order; a NaN response also ends the run.
        const size_t n = size_t(std::find_if(leftPoints.begin(), leftPoints.end(),
                                             [t](const SurfKeypoint& p) { return !(p.response > t); }) -
                                leftPoints.begin());
        ReportProgress(kReading, progress);
        progress += 2;
        if (n <= kMaxMatchedKeypoints) {
            leftPoints.resize(n);
            break;
        }
        threshold = NextHessianThreshold(threshold, n);
    }
    // The final threshold is carried to the right image so both sides are detected alike.
    params.hessianThreshold = double(threshold);
    const SurfFeatures leftFeatures = SurfDescribe(left, std::move(leftPoints), params.extended);

    ReportProgress(kReading, 12);
    std::vector<SurfKeypoint> rightPoints = SurfDetect(right, params);
    // MatchFeatures never compares right keypoints beyond kMaxMatchedKeypoints, so they are
    // dropped before describing.
    if (rightPoints.size() > kMaxMatchedKeypoints) rightPoints.resize(kMaxMatchedKeypoints);  // never compared
    const SurfFeatures rightFeatures = SurfDescribe(right, std::move(rightPoints), params.extended);
    ReportProgress(kReading, 20);
    if (StopRequested()) return false;

    const std::vector<PointMatch> matches = MatchFeatures(leftFeatures, rightFeatures, ratio);
    if (StopRequested()) return false;

    const std::string text = ControlPointText(leftFeatures, rightFeatures, matches, f);
    AtomicFile file;
    return file.Open(outputPath, 0644) && file.Write(text.data(), text.size()) && file.Commit();
}

std::vector<ControlPoint> ParseControlPoints(std::string_view text, int W, int H) {
    std::vector<ControlPoint> points;
    // Coordinates become offsets from the centre: with W = 4000, an x of 2500 becomes 500.
    const double cx = W / 2.0, cy = H / 2.0;
    // Rejects non-finite values and those beyond ten times the larger side, for example beyond
    // 40000 for a 4000-wide image.
    const double reach = 10.0 * std::max(W, H);
    const auto inReach = [reach](double v) { return std::isfinite(v) && std::abs(v) <= reach; };
    size_t pos = 0;
    // Reading stops once kMaxControlPoints are kept; the rest of the text is ignored.
    while (pos < text.size() && points.size() < kMaxControlPoints) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(pos, end - pos);
        // Steps past the newline; a CR left at the line's end is treated as a blank by the
        // tokenizer.
        pos = end + 1;
        if (line.empty() || line[0] != 'c') continue;
        std::optional<ControlPoint> p = ParseLine(line);
        if (!p) continue;
        p->x -= cx;
        p->X -= cx;
        p->y -= cy;
        p->Y -= cy;
        if (inReach(p->x) && inReach(p->y) && inReach(p->X) && inReach(p->Y)) points.push_back(*p);
    }
    return points;
}

std::optional<std::vector<ControlPoint>> ReadControlPoints(const std::string& path, int W, int H, std::string* error) {
    std::string reason;
    const std::optional<std::vector<uint8_t>> bytes = ReadSmallFile(path, kMaxFileBytes, &reason);
    if (!bytes) return Refuse(error, reason);
    if (bytes->size() > kMaxFileBytes) return Refuse(error, "larger than 64 MB: not a control-point file");
    const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    return ParseControlPoints(text, W, H);
}

}  // namespace orv
