// Lining up a series of single images (the frames of a lenticular print or of a wobble animation) by
// automatic alignment, either every image against the first one or each against its neighbour outward
// from the middle one. Each image is turned, scaled and shifted onto its reference, all of them are cut
// to the part every one of them shows, and each is written alone under its own name.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "align/auto_align.h"
#include "base/job_context.h"
#include "batch/batch_run.h"
#include "batch/convert_job.h"

namespace orv {

enum class SeriesAlignKind {
    // Each image against the first, which does not change; then every image shifted so that the points
    // all of them share fall where the first image has them, and a ".csv" report of those points.
    FirstImage,
    // Each image against its neighbour toward the middle image (count / 2), which does not change;
    // every image takes the corrections of the chain of neighbours that leads to it, added up.
    Chain,
};

struct SeriesAlignRun {
    SeriesAlignKind kind = SeriesAlignKind::FirstImage;
    // Chain: the corrections taken from the series' mean instead of the middle image, so that every
    // image, the middle one too, moves by its own chain less the average of all of them.
    bool fromMean = false;
    std::vector<std::string> inputs;  // the series in its order (by name)
    std::string outputFolder;         // an existing folder
    std::string prefix;
    std::string extension;  // ".jpg", ".png", ...
    bool replace = false;   // an output that exists is replaced; else the image is not written...
    std::set<std::string> mayReplace;  // ...unless it is one of these (the user agreed to each)
    AutoAlignSettings settings;
    SaveRequest save;  // all but the path
    RenderSettings render;
    std::string header;  // the first text of the log
};

// One alignment of `image` against `reference` (the reference on the left, never corrected) for
// attempt 1, 2 or 3. The run uses the automatic alignment; tests give a driver of their own.
using SeriesAligner =
    std::function<AutoAlignOutcome(const HDIB& reference, const HDIB& image, int attempt, const JobContext& context)>;

// The file each input is written to: folder + prefix + its name without extension + extension.
std::vector<std::string> SeriesAlignOutputs(const SeriesAlignRun& run);
// FirstImage: the report of the shared points, named after the first input with ".csv"; else empty.
std::string SeriesReportPath(const SeriesAlignRun& run);

// The log's header: "Input:Images Multiples-> Output:" + the job's name + " [" + format + "]".
std::string SeriesAlignHeader(SeriesAlignKind kind, const std::string& format);

// Runs the series: the outcome has one item per input. Nothing is written until every image is
// aligned, and nothing at all when the run is stopped. An image that cannot be read, is not the size of
// the first one or matches too few points is logged, left out and not written; the others go on.
BatchOutcome RunSeriesAlign(const SeriesAlignRun& run, const JobContext& context, const BatchLog& log,
                            const SeriesAligner& aligner = {});

}  // namespace orv
