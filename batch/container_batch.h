// The batch jobs that move stereo pairs between containers without the conversion pipeline: lossless
// joins, splits and turns of JPEG files, DAS files made from pairs or taken apart, MPO files made from
// pairs or side-by-side JPEGs or taken apart. They run on the batch pool (RunOrdered), with the log
// conventions, refusals and stop of a batch run.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "base/job_context.h"
#include "batch/batch_inputs.h"
#include "batch/batch_run.h"

namespace orv {

enum class ContainerOp {
    // Lossless JPEG operations, in the order of the panel's choices.
    Join = 0,         // left | right into base.jpg
    Split = 1,        // a side-by-side JPEG into base_l.jpg (folder) and base_r.jpg (right folder)
    Rotate90 = 2,     // base.jpg turned clockwise
    Rotate180 = 3,
    Rotate270 = 4,
    RotateByExif = 5,        // as the EXIF orientation asks (a copy when it asks nothing)
    JoinLeftRightLeft = 6,   // left | right | left into base.jpg, for free viewing both ways
    MakeDas,                 // a pair into base.das
    RestoreDas,              // a .das or .ios file into its two source files (folder, right folder)
    MpoFromParallel,         // a side-by-side JPEG, left half first, into base.mpo
    MpoFromCrossed,          // a crossed side-by-side JPEG: its right half is the MPO's first image
    MpoFromPairs,            // a left and a right JPEG into base.mpo
    RestoreMpo,              // an MPO into its two JPEGs
};

struct ContainerRun {
    ContainerOp op = ContainerOp::Join;
    // A left and a right file for the operations that take pairs (the joins, MakeDas, MpoFromPairs;
    // see PairedItems), else one file each.
    std::vector<BatchItem> items;
    std::string folder;       // where outputs go: the left files' folder for split and restores
    std::string rightFolder;  // the right files' folder of split and restores; empty: `folder`
    bool swap = false;        // lossless: the left and right images exchanged
    // Lossless and MPO from side-by-side files: every marker of the source (EXIF included) goes into
    // the outputs; off, none does.
    bool copyMarkers = true;
    bool replace = false;  // an output that exists is replaced; else the item is not processed...
    std::set<std::string> mayReplace;  // ...unless it is one of these (the user agreed to each)
    int workers = 2;       // 1..kMaxBatchWorkers
};

// Runs every item as RunBatch does: outputs that exist (unless replacing), that are inputs of the run
// or another item's are refused before any item starts; a failed item leaves no output behind;
// temporary files live in each worker's own folder (inside the work folder of `context`, or of the
// run's own when it has none). The log is the job's header, each item's text and the end.
BatchOutcome RunContainerBatch(const ContainerRun& run, const JobContext& context, const BatchLog& log);

// The files item `index` writes, the main one first (none for an item that cannot run).
std::vector<std::string> ContainerOutputs(const ContainerRun& run, size_t index);

// The pairs (InputPair names, found in `folder`; the right ones in `rightFolder` when it is given) as
// items; a left name without partner is an item of one file, which the pair jobs report as failed.
std::vector<BatchItem> PairedItems(const std::string& folder, const std::vector<InputPair>& pairs,
                                   const std::string& rightFolder = {});

}  // namespace orv
