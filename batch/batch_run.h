// A batch run: one conversion job for each input (a file that holds a pair, or a left and a right
// file), on a few workers of one thread each. Each item is a ConvertJob made from one template; the
// outputs and the log are what one worker gives, in the order of the items, whichever finishes first.
#pragma once

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "base/job_context.h"
#include "batch/convert_job.h"

namespace orv {

inline constexpr int kMaxBatchWorkers = 8;

struct BatchItem {
    std::vector<std::string> inputs;  // one file holding the pair, or the left and the right file
};

struct BatchRun {
    std::vector<BatchItem> items;
    // What every item does: all but its inputs and save.path. A save.date of 0 becomes the time the
    // run starts, so that the EXIF the program makes is the same whichever worker writes it.
    ConvertJob job;
    std::string outputFolder;  // an existing folder
    std::string prefix;        // put in front of every output name
    std::string extension;     // of the output format, with its dot: ".jpg"
    bool replace = false;      // an output that exists is replaced; else the item is not processed...
    std::set<std::string> mayReplace;  // ...unless it is one of these (the user agreed to each)
    int workers = 2;           // 1..kMaxBatchWorkers
    std::string header;        // the first text of the log (BatchHeader)
};

enum class BatchItemStatus {
    Done,
    NotProcessed,  // the output exists (and replace is off), is an input of the run, or another item's
    ReadError,
    WriteError,
    Stopped,       // stopped on request, or not started: nothing written, nothing logged
};

struct BatchItemResult {
    BatchItemStatus status = BatchItemStatus::Stopped;
    std::string output;  // the main output's path
    std::string reason;  // why, when not done (plain English)
    std::vector<std::string> written;
    int tooFewPoints = -1;  // the points automatic alignment found, when too few to align the pair
};

struct BatchOutcome {
    std::vector<BatchItemResult> items;  // one per item, in order
    bool stopped = false;
    int Failed() const;  // the items that were not done, stopped ones aside
};

// The log, a piece at a time: the header, each item's text in item order, then the end. Called from
// the workers, one call at a time.
using BatchLog = std::function<void(const std::string& text)>;

// "Input:" + input kind + "-> Output:" + arrangement + " [" + format + "]" and a blank line.
std::string BatchHeader(const std::string& inputKind, const std::string& arrangement, const std::string& format);

// The main output of an item: folder + prefix + the (left) input's name without its extension +
// extension.
std::string BatchOutputName(const std::string& folder, const std::string& prefix, const std::string& input,
                            const std::string& extension);

// The files item `index` of `run` writes: its main output, or the two sides of it ("_l", "_r").
std::vector<std::string> BatchOutputs(const BatchRun& run, size_t index);

// Files given one by one (a folder's inputs, names on a command line) as items: a file whose name
// has a side letter before its extension (x_l.jpg, x_r.jpg) goes with its partner, from the list or
// beside it on disk, the left one first; any other file is one item, which may hold the pair itself
// (MPO, JPS, side by side...). The order of the list is kept, each pair at its first file's place.
std::vector<BatchItem> PairBySideLetter(const std::vector<std::string>& files);

// Runs every item; the progress sink of `context` is given the share of items done, its stop token
// ends the run between steps (the items in progress write nothing). `log` may be empty. MPO outputs
// are dated a second apart in item order (the run's date for the first), stopping at 23:59:59 of the
// first one's day, as a camera numbers its shots.
BatchOutcome RunBatch(const BatchRun& run, const JobContext& context, const BatchLog& log);

// The pool every kind of batch runs on. work(index, own) does one item and gives its log text (empty:
// nothing to log); `own` is the worker's context: one thread, the run's stop token, and a work folder
// of the worker's own inside the run's (none when the run has none), so that fixed work-file names of
// two workers never meet. Items start in index order on `workers` threads (1..kMaxBatchWorkers), none
// after a stop request; their texts reach `log` (may be empty) in index order, and the progress sink
// of `context` the share done.
using OrderedWork = std::function<std::string(size_t index, const JobContext& own)>;
void RunOrdered(size_t count, int workers, const JobContext& context, const OrderedWork& work, const BatchLog& log);

// Why an item may not write `outputs`, decided before any item runs so that the answer does not hang
// on which worker gets there first: one is an input of `items`, another item's output (`planned`
// gathers them), or a file that exists when `replace` is off. Empty when it may.
std::string OutputRefusal(const std::vector<std::string>& outputs, const std::vector<BatchItem>& items, bool replace,
                          std::set<std::string>& planned);

// The last text of a run's log: how far a stopped run got, then the total time.
std::string BatchLogEnd(const BatchOutcome& outcome, int milliseconds);

}  // namespace orv
