#include "batch/series_align.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cerrno>
#include <filesystem>
#include <map>
#include <optional>
#include <tuple>

#include "align/apply_alignment.h"
#include "align/series_table.h"
#include "base/atomic_file.h"
#include "base/progress.h"
#include "base/strings.h"
#include "base/work_folder.h"
#include "batch/job_messages.h"
#include "image/transform.h"
#include "stereo/pair_document.h"

namespace orv {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kAttempts = 3;

int Milliseconds(Clock::time_point since) {
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

bool Exists(const std::string& path) {
    std::error_code error;
    return fs::exists(path, error);
}

// What moves an image onto its reference: its warp, then its picture shifted right and down.
struct Correction {
    SideAlignment side;
    int dx = 0, dy = 0;
    int focalLength = 35;
};

// A point of the reference and where the image shows it (centred pixels, the image's warp applied).
using PointMap = std::map<std::pair<double, double>, std::pair<double, double>>;

// What the first pass learned of one image.
struct Member {
    bool aligned = false;  // it takes part in the second pass
    Correction correction;
    WarpRect valid;     // the part of its warped picture with picture behind it (inclusive)
    PointMap points;    // FirstImage: its accepted points
    int matched = 0;
};

struct Loaded {
    HDIB image;
    SideSource source;
};

std::optional<Loaded> Load(const std::string& path, std::string& reason) {
    PairDocument doc;
    std::string failed;
    if (OpenPairDocument({path}, StereoFormat::Single, doc, &failed) != OpenResult::Opened || !doc.left.image) {
        reason = "cannot read " + path + ": " + ReadFailureReason(path);
        return std::nullopt;
    }
    return Loaded {std::move(doc.left.image), std::move(doc.left.source)};
}

WarpSettings WarpFor(const RenderSettings& render, const Correction& c) {
    WarpSettings s = render.warp;
    s.halfFov = HalfFovFromFocalLength(c.focalLength);
    s.canvasGrowth = 0;
    s.reversePerspective = false;
    s.batchRunning = true;
    return s;
}

// The image under its warp; empty when the warp fails.
HDIB Warped(HDIB image, const Correction& c, const RenderSettings& render) {
    if (c.side.IsNeutral()) return image;
    return AlignSide(image, c.side, 0, WarpFor(render, c)).image;
}

// The part of the warped image with picture behind every pixel (inclusive); nothing when the warp fails.
std::optional<WarpRect> ValidPart(const HDIB& image, const Correction& c, const RenderSettings& render) {
    if (c.side.IsNeutral()) return WarpRect {0, 0, DibWidth(image) - 1, DibHeight(image) - 1};
    const AlignedSide warped = AlignSide(image, c.side, 0, WarpFor(render, c));
    if (!warped.image) return std::nullopt;
    return warped.valid;
}

PointMap AcceptedPoints(const AutoAlignOutcome& outcome) {
    PointMap points;
    for (const ControlPoint& p : outcome.points)
        if (!p.rejected) points.emplace(std::pair(p.x, p.y), std::pair(p.X, p.Y + outcome.verticalShift));
    return points;
}

double Median(std::vector<double> v) {
    std::nth_element(v.begin(), v.begin() + ptrdiff_t(v.size() / 2), v.end());
    return v[v.size() / 2];
}

int Round(double v) { return int(std::lround(std::clamp(v, -1e9, 1e9))); }

// The shift that brings most of `points` onto the reference's places: the median of their moves.
std::pair<int, int> MedianShift(const PointMap& points) {
    std::vector<double> dx, dy;
    for (const auto& [at, found] : points) {
        dx.push_back(at.first - found.first);
        dy.push_back(at.second - found.second);
    }
    return {Round(Median(dx)), Round(Median(dy))};
}

// The image's warp, and the shift of its accepted `points`: the series' frames are lined up on what
// most of them show, not on the stereo window a pair's horizontal offset is chosen for. Without
// points (a stored result), the offsets found.
Correction CorrectionOf(const AutoAlignOutcome& outcome, const PointMap& points) {
    Correction c;
    c.side = outcome.values.right;
    c.focalLength = outcome.values.focalLength;
    if (!points.empty()) {
        std::tie(c.dx, c.dy) = MedianShift(points);
    } else {
        // Positive offsets move the right image left and down.
        c.dx = -outcome.values.offsetX;
        c.dy = outcome.values.offsetY;
    }
    return c;
}

// The points of the reference that every aligned image found again, and the shift of each image that
// brings them where the reference has them. Without such points each image keeps the shift of its own.
int ShiftBySharedPoints(std::vector<Member>& members) {
    std::vector<Member*> others;
    for (size_t i = 1; i < members.size(); ++i)
        if (members[i].aligned) others.push_back(&members[i]);
    if (others.empty()) return 0;
    std::vector<std::pair<double, double>> shared;
    for (const auto& [at, found] : others[0]->points)
        if (std::all_of(others.begin(), others.end(), [&](const Member* m) { return m->points.count(at) > 0; }))
            shared.push_back(at);
    if (shared.empty()) return 0;
    for (Member* m : others) {
        PointMap common;
        for (const auto& at : shared) common.emplace(at, m->points.at(at));
        std::tie(m->correction.dx, m->correction.dy) = MedianShift(common);
    }
    return int(shared.size());
}

// Chain: every image's correction less the series' mean one, so that the series as a whole keeps its
// framing.
void TakeFromMean(std::vector<Member>& members) {
    std::vector<Member*> in;
    for (Member& m : members)
        if (m.aligned) in.push_back(&m);
    if (in.empty()) return;
    const auto mean = [&](auto field) {
        double sum = 0;
        for (const Member* m : in) sum += double(field(m->correction));
        return Round(sum / double(in.size()));
    };
    const int rotation = mean([](const Correction& c) { return c.side.rotation; });
    const int size = mean([](const Correction& c) { return c.side.size; });
    const int perspectiveV = mean([](const Correction& c) { return c.side.perspectiveV; });
    const int perspectiveH = mean([](const Correction& c) { return c.side.perspectiveH; });
    const int dx = mean([](const Correction& c) { return c.dx; });
    const int dy = mean([](const Correction& c) { return c.dy; });
    for (Member* m : in) {
        m->correction.side.rotation -= rotation;
        m->correction.side.size -= size;
        m->correction.side.perspectiveV -= perspectiveV;
        m->correction.side.perspectiveH -= perspectiveH;
        m->correction.dx -= dx;
        m->correction.dy -= dy;
    }
}

// The corrections of a chain's link added to those of the image it was aligned against.
Correction Chained(const Correction& toward, const Correction& link) {
    Correction c = link;
    c.side.rotation += toward.side.rotation;
    c.side.size += toward.side.size;
    c.side.perspectiveV += toward.side.perspectiveV;
    c.side.perspectiveH += toward.side.perspectiveH;
    c.dx += toward.dx;
    c.dy += toward.dy;
    return c;
}

bool WriteReport(const std::string& path, const std::string& text) {
    AtomicFile file;
    return file.Open(path) && file.Write(text.data(), text.size()) && file.Commit();
}

}  // namespace

std::string SeriesAlignHeader(SeriesAlignKind kind, const std::string& format) {
    return BatchHeader("Images Multiples",
                       kind == SeriesAlignKind::FirstImage ? LoadResString(2435) : "Ajustement auto rotation (une par une)",
                       format);
}

std::vector<std::string> SeriesAlignOutputs(const SeriesAlignRun& run) {
    std::vector<std::string> outputs;
    for (const std::string& input : run.inputs)
        outputs.push_back(BatchOutputName(run.outputFolder, run.prefix, input, run.extension));
    return outputs;
}

std::string SeriesReportPath(const SeriesAlignRun& run) {
    if (run.kind != SeriesAlignKind::FirstImage || run.inputs.empty()) return {};
    return BatchOutputName(run.outputFolder, run.prefix, run.inputs[0], ".csv");
}

BatchOutcome RunSeriesAlign(const SeriesAlignRun& run, const JobContext& context, const BatchLog& log,
                            const SeriesAligner& given) {
    const Clock::time_point start = Clock::now();
    const size_t count = run.inputs.size();
    const bool first = run.kind == SeriesAlignKind::FirstImage;
    BatchOutcome outcome;
    outcome.items.resize(count);
    const std::vector<std::string> outputs = SeriesAlignOutputs(run);
    const auto say = [&](const std::string& text) {
        if (log && !text.empty()) log(text);
    };
    const auto progress = [&](size_t done, size_t total) {
        if (context.progress) context.progress->Progress(kWriting, ProgressPercent(done, total));
    };
    const auto end = [&] {
        say(BatchLogEnd(outcome, Milliseconds(start)));
        return outcome;
    };

    // Decided before anything runs: an output that would replace an input or another output, or a
    // file the user did not agree to replace, is not written.
    std::vector<std::string> refusals(count);
    {
        std::vector<BatchItem> items;
        for (const std::string& input : run.inputs) items.push_back({{input}});
        std::set<std::string> planned;
        for (size_t i = 0; i < count; ++i) {
            outcome.items[i].output = outputs[i];
            refusals[i] = OutputRefusal({outputs[i]}, items, run.replace || run.mayReplace.count(outputs[i]) ||
                                                                 !Exists(outputs[i]), planned);
        }
    }
    const std::string report = SeriesReportPath(run);

    say(run.header);
    if (count == 0) return end();
    const std::optional<WorkFolder> folder =
        context.workFolder.empty() ? std::nullopt : WorkFolder::CreateIn(context.workFolder);
    JobContext own = context;
    own.progress = nullptr;  // the run reports the share of the series done, not each step's
    own.workFolder = folder ? folder->Path() : std::string();
    // The alignment's own loops see a stop request and keep to the thread budget.
    const JobScope scope(own, false);
    const SeriesAligner aligner = given ? given : [&](const HDIB& reference, const HDIB& image, int attempt, const JobContext& c) {
        return AutoAlign("", reference, image, run.settings, {.attempt = attempt, .referenceMode = true}, true,
                         c.workFolder);
    };

    // The reference: the first image, or the middle one of a chain.
    const size_t reference = first ? 0 : count / 2;
    std::vector<Member> members(count);
    const size_t steps = 2 * count;  // aligning, then writing
    size_t done = 0;
    int width = 0, height = 0;
    const auto fail = [&](size_t i, BatchItemStatus status, const std::string& reason) {
        outcome.items[i].status = status;
        outcome.items[i].reason = reason;
    };
    const auto entry = [&](size_t i) {
        return FormatText(LoadResString(2644).c_str(), int(i + 1), int(count), run.inputs[i].c_str());
    };

    // First pass: each image aligned against its reference, nothing written.
    std::optional<Loaded> referenceImage;
    {
        std::string reason;
        referenceImage = Load(run.inputs[reference], reason);
        if (!referenceImage) {
            fail(reference, BatchItemStatus::ReadError, reason);
            for (size_t i = 0; i < count; ++i)
                if (i != reference) fail(i, BatchItemStatus::ReadError, "the series' reference image cannot be read");
            say(entry(reference) + "\r\n" + reason + "\r\n" + LoadResString(2619));
            return end();
        }
        width = DibWidth(referenceImage->image);
        height = DibHeight(referenceImage->image);
        Member& m = members[reference];
        m.aligned = true;
        m.valid = {0, 0, width - 1, height - 1};
        say(entry(reference) + "\r\n");
        progress(++done, steps);
    }
    SeriesTable table;
    // The order of the alignments: the first image's series in order; a chain outward from the middle,
    // first down to the first image, then up to the last.
    std::vector<std::pair<size_t, size_t>> order;  // (image, the image it is aligned against)
    if (first) {
        for (size_t i = 1; i < count; ++i) order.emplace_back(i, 0);
    } else {
        for (size_t i = reference; i-- > 0;) order.emplace_back(i, i + 1);
        for (size_t i = reference + 1; i < count; ++i) order.emplace_back(i, i - 1);
    }
    // A chain keeps the last image it aligned, the reference of the next one.
    size_t heldIndex = reference;
    HDIB held = std::move(referenceImage->image);
    for (auto [i, toward] : order) {
        if (context.stop.Requested()) {
            outcome.stopped = true;
            return end();
        }
        const Clock::time_point itemStart = Clock::now();
        // An image left out of a chain passes its place to the one before it.
        if (!first)
            while (toward != reference && !members[toward].aligned) toward = toward > i ? toward + 1 : toward - 1;
        std::string reason;
        std::optional<Loaded> loaded = Load(run.inputs[i], reason);
        if (loaded && (DibWidth(loaded->image) != width || DibHeight(loaded->image) != height))
            reason = run.inputs[i] + " is " + std::to_string(DibWidth(loaded->image)) + " x " +
                     std::to_string(DibHeight(loaded->image)) + " pixels, not the size of the series (" +
                     std::to_string(width) + " x " + std::to_string(height) + ")";
        if (!reason.empty()) {
            fail(i, BatchItemStatus::ReadError, reason);
            say(entry(i) + "\r\n" + reason + "\r\n" + LoadResString(2619));
            progress(done += 2, steps);
            continue;
        }
        if (toward != heldIndex) {
            std::optional<Loaded> against = Load(run.inputs[toward], reason);
            if (!against) {
                fail(i, BatchItemStatus::ReadError, reason);
                say(entry(i) + "\r\n" + reason + "\r\n" + LoadResString(2619));
                progress(done += 2, steps);
                continue;
            }
            held = std::move(against->image);
            heldIndex = toward;
        }
        AutoAlignOutcome found;
        int attempt = 1;
        for (; attempt <= kAttempts; ++attempt) {
            found = aligner(held, loaded->image, attempt, own);
            if (context.stop.Requested() || found.matchedCount > 50) break;
        }
        if (context.stop.Requested()) {
            outcome.stopped = true;
            return end();
        }
        Member& m = members[i];
        m.matched = found.matchedCount;
        if (found.matchedCount < 20) {
            fail(i, BatchItemStatus::ReadError, "too few points matched");
            outcome.items[i].tooFewPoints = found.matchedCount;
            say(entry(i) + FormatText(" -> Auto adjustment error! (%d) \r\n\r\n", found.matchedCount));
            progress(done += 2, steps);
            continue;
        }
        std::string text = entry(i) + FormatText(LoadResString(2436).c_str(), found.matchedCount);
        PointMap points = AcceptedPoints(found);
        m.correction = CorrectionOf(found, points);
        if (first) {
            m.points = std::move(points);
            AddToSeriesTable(table, int(count), int(i + 1), found.points, found.horizontalOffset, found.verticalShift);
        } else {
            m.correction = Chained(members[toward].correction, m.correction);
            text += FormatText("(%d mS)\r\n", Milliseconds(itemStart));
        }
        if (first) text += "\r\n";
        // Its warp now, for the part of it that shows picture; the picture is made again when written,
        // so that no more than two images are held at a time.
        const std::optional<WarpRect> valid = ValidPart(loaded->image, m.correction, run.render);
        if (!valid) {
            fail(i, BatchItemStatus::ReadError, "cannot apply the alignment values (not enough memory)");
            say(text + "cannot apply the alignment values (not enough memory)\r\n" + LoadResString(2619));
            progress(done += 2, steps);
            continue;
        }
        m.valid = *valid;
        m.aligned = true;
        if (!first) {
            held = std::move(loaded->image);
            heldIndex = i;
        }
        say(text);
        progress(++done, steps);
    }
    held.Reset();
    referenceImage.reset();

    int shared = 0;
    if (first) shared = ShiftBySharedPoints(members);
    else if (run.fromMean) TakeFromMean(members);

    // The part of the reference's frame that every image shows once shifted.
    WarpRect common {0, 0, width - 1, height - 1};
    for (const Member& m : members)
        if (m.aligned) {
            common.left = std::max(common.left, m.valid.left + m.correction.dx);
            common.top = std::max(common.top, m.valid.top + m.correction.dy);
            common.right = std::min(common.right, m.valid.right + m.correction.dx);
            common.bottom = std::min(common.bottom, m.valid.bottom + m.correction.dy);
        }
    if (common.right < common.left || common.bottom < common.top) {
        for (size_t i = 0; i < count; ++i)
            if (members[i].aligned) {
                fail(i, BatchItemStatus::ReadError, "the images of the series share no part of the picture");
                say(entry(i) + "\r\n" + outcome.items[i].reason + "\r\n" + LoadResString(2624));
            }
        return end();
    }

    // Second pass: each image read again, warped, shifted, cut to the common part and written; the
    // reference last.
    std::vector<size_t> writing;
    for (size_t i = 0; i < count; ++i)
        if (i != reference) writing.push_back(i);
    writing.push_back(reference);
    for (const size_t i : writing) {
        const Member& m = members[i];
        if (!m.aligned) continue;
        if (context.stop.Requested()) {
            outcome.stopped = true;
            return end();
        }
        const Clock::time_point itemStart = Clock::now();
        BatchItemResult& r = outcome.items[i];
        const std::string output = FormatText(LoadResString(2620).c_str(), r.output.c_str());
        if (!refusals[i].empty()) {
            fail(i, BatchItemStatus::NotProcessed, refusals[i]);
            say(output + refusals[i] + "\r\n" + LoadResString(2624));
            progress(++done, steps);
            continue;
        }
        std::string reason;
        std::optional<Loaded> loaded = Load(run.inputs[i], reason);
        HDIB picture;
        if (loaded) {
            const HDIB warped = Warped(std::move(loaded->image), m.correction, run.render);
            picture = ImageCropRect(warped, common.left - m.correction.dx, common.top - m.correction.dy,
                                    common.right + 1 - m.correction.dx, common.bottom + 1 - m.correction.dy);
            if (!picture) reason = "cannot cut " + run.inputs[i] + " (not enough memory)";
        }
        if (!picture) {
            fail(i, BatchItemStatus::ReadError, reason);
            say(output + reason + "\r\n" + LoadResString(2619));
            progress(++done, steps);
            continue;
        }
        SaveRequest save = run.save;
        save.path = r.output;
        const JobResult result = SavePicture(picture, StereoMode::SingleImage, save, run.render, own, &loaded->source);
        if (result.status == JobStatus::Stopped) {
            outcome.stopped = true;
            return end();
        }
        if (result.status != JobStatus::Done) {
            fail(i, BatchItemStatus::WriteError, result.error);
            say(output + result.error + "\r\n" + LoadResString(2626));
        } else {
            r.status = BatchItemStatus::Done;
            r.written = result.written;
            say(output + FormatText(LoadResString(2859).c_str(), Milliseconds(itemStart)));
        }
        progress(++done, steps);
    }

    if (first) {
        if (!table.rows.empty()) {
            if (!run.replace && !run.mayReplace.count(report) && Exists(report))
                say(report + " exists: the report of the points is not written\r\n\r\n");
            else if (!WriteReport(report, SeriesTableText(table)))
                say(report + ": " + WriteFailureReason(report, errno) + "\r\n\r\n");
        }
        say(FormatText(shared > 0 ? "Result : Successful(%d points)\r\n\r\n" : "Result : NG ! (%d points)\r\n\r\n",
                       shared));
    }
    return end();
}

}  // namespace orv
