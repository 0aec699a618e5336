/*
 * Runs a multi-conversion. RunBatch first names each item's outputs and refuses those that would
 * overwrite an input, repeat another item's output or replace an existing file without leave. It
 * then lets RunOrdered hand item indexes to the calling thread and extra threads, each with a work
 * folder of its own and a one-thread JobContext. Each item runs a copy of the job template, and
 * outputs that a failed item created are removed. ReorderedLog releases the per-item texts and
 * progress in item order, whatever order the threads finish in; the header is logged before the
 * items and the end text after them.
 */
#include "batch/batch_run.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <thread>

#include "base/paths.h"
#include "base/strings.h"
#include "base/work_folder.h"
#include "batch/job_messages.h"

namespace orv {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Elapsed time since `since`, in whole milliseconds, truncated to int.
int Milliseconds(Clock::time_point since) {
    return int(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

bool Exists(const std::string& path) {
    std::error_code error;
    return fs::exists(path, error);
}

// The files an item writes: the main output, or its two sides.
std::vector<std::string> OutputsOf(const std::string& output, const ConvertJob& job) {
    // Example: "out/a.jpg" gives "out/a_l.jpg" and "out/a_r.jpg"; the extension is whatever
    // PathWithoutExtension leaves off, dot included.
    if (!job.leftRightFiles) return {output};
    const std::string base = PathWithoutExtension(output), extension = output.substr(base.size());
    return {base + "_l" + extension, base + "_r" + extension};
}

// The EXIF date of item `index`'s MPO: a second after the item before, but never past 23:59:59 of
// the first item's day (local time), where it stays.
time_t MpoItemDate(time_t first, size_t index) {
    std::tm t {};
    localtime_r(&first, &t);
    t.tm_hour = 23;
    t.tm_min = 59;
    t.tm_sec = 59;
    // -1 lets mktime decide whether daylight saving applies to that evening.
    t.tm_isdst = -1;
    const time_t last = mktime(&t);
    // Example: first at 23:59:57 and index 5 gives first + 5 past the limit, so 23:59:59. The max
    // keeps `first` when `last` comes out earlier, as when mktime fails with -1.
    return first + time_t(index) > last ? std::max(first, last) : first + time_t(index);
}

BatchItemStatus StatusOf(const JobResult& result) {
    switch (result.status) {
    case JobStatus::Done: return BatchItemStatus::Done;
    case JobStatus::Refused: return BatchItemStatus::NotProcessed;
    case JobStatus::Stopped: return BatchItemStatus::Stopped;
    case JobStatus::FileError: break;
    }
    // Only FileError reaches here; writeFailed tells a write error from a read error.
    return result.writeFailed ? BatchItemStatus::WriteError : BatchItemStatus::ReadError;
}

// The log text of one item; nothing for an item stopped or not started.
std::string ItemText(size_t index, size_t count, const BatchItem& item, const BatchItemResult& r, int milliseconds) {
    // The empty text of a stopped item is skipped by Emit, which still reports progress.
    if (r.status == BatchItemStatus::Stopped) return {};
    // The item number given to the format is 1-based.
    std::string text = FormatText(LoadResString(2644).c_str(), int(index + 1), int(count), item.inputs[0].c_str());
    const std::string output = FormatText(LoadResString(2620).c_str(), r.output.c_str());
    switch (r.status) {
    case BatchItemStatus::Done:
        return text + output + FormatText(LoadResString(2859).c_str(), milliseconds);
    case BatchItemStatus::NotProcessed: return text + "\r\n" + r.reason + "\r\n" + LoadResString(2624);
    case BatchItemStatus::ReadError:
        // tooFewPoints is filled in by RunBatch with the matched-point count when the job reports
        // too few points.
        if (r.tooFewPoints >= 0) return text + FormatText(" -> Auto adjustment error! (%d) \r\n\r\n", r.tooFewPoints);
        return text + "\r\n" + r.reason + "\r\n" + LoadResString(2619);
    case BatchItemStatus::WriteError: return text + output + r.reason + "\r\n" + LoadResString(2626);
    case BatchItemStatus::Stopped: break;
    }
    return {};
}

// The items' log texts, handed to the log in item order as they become ready.
class ReorderedLog {
public:
    ReorderedLog(size_t count, const BatchLog& log, ProgressSink* progress)
        : texts_(count), ready_(count, false), log_(log), progress_(progress) {}

    // Stores the text, then emits every consecutive ready text from next_. Example: if items 2, 0
    // and 1 finish in that order, Put(2) emits nothing, Put(0) emits 0, and Put(1) emits 1 and 2.
    void Put(size_t index, std::string text) {
        std::lock_guard<std::mutex> lock(mutex_);
        texts_[index] = std::move(text);
        ready_[index] = true;
        while (next_ < ready_.size() && ready_[next_]) Emit(next_++);
    }
    // After the run: what is left, skipping the items never started.
    void Finish() {
        std::lock_guard<std::mutex> lock(mutex_);
        // Slots never Put have empty texts, so for them only progress advances.
        for (; next_ < ready_.size(); ++next_) Emit(next_);
    }

private:
    // Always called with mutex_ held, so the log and progress callbacks run one at a time. The
    // text is cleared once it is handed on.
    void Emit(size_t index) {
        if (log_ && !texts_[index].empty()) log_(texts_[index]);
        texts_[index].clear();
        if (progress_) progress_->Progress(kWriting, ProgressPercent(index + 1, texts_.size()));
    }

    std::mutex mutex_;
    std::vector<std::string> texts_;
    std::vector<bool> ready_;
    size_t next_ = 0;
    // A reference: the BatchLog must outlive this object, as RunOrdered's parameter does.
    const BatchLog& log_;
    ProgressSink* progress_;
};

}  // namespace

// NotProcessed, ReadError and WriteError count as failures; Done and Stopped do not.
int BatchOutcome::Failed() const {
    return int(std::count_if(items.begin(), items.end(), [](const BatchItemResult& r) {
        return r.status != BatchItemStatus::Done && r.status != BatchItemStatus::Stopped;
    }));
}

std::string BatchHeader(const std::string& inputKind, const std::string& arrangement, const std::string& format) {
    return "Input:" + inputKind + "-> Output:" + arrangement + " [" + format + "]\r\n\r\n";
}

std::string BatchOutputName(const std::string& folder, const std::string& prefix, const std::string& input,
                            const std::string& extension) {
    // A "/" is added only to a non-empty folder lacking one. Example: "out", "3D_", "/in/a.jpg",
    // ".jps" gives "out/3D_a.jps"; an empty folder gives a bare name.
    std::string name = folder;
    if (!name.empty() && name.back() != '/') name += '/';
    return name + prefix + PathWithoutExtension(FileName(input)) + extension;
}

std::vector<BatchItem> PairBySideLetter(const std::vector<std::string>& files) {
    // A partner is accepted when it is named in `files` or exists on disk as a regular file.
    const std::set<std::string> listed(files.begin(), files.end());
    std::set<std::string> taken;
    std::vector<BatchItem> items;
    for (const std::string& file : files) {
        // Skips a repeated file and a file already taken as an earlier file's partner.
        if (!taken.insert(file).second) continue;
        std::string partner = file;
        // PartnerName rewrites `partner` in place. Side 0 means no partner; 1 puts the file first,
        // and any other side puts the partner first.
        const int side = PartnerName(partner);
        std::error_code error;
        if (side && !taken.count(partner) && (listed.count(partner) || fs::is_regular_file(partner, error))) {
            taken.insert(partner);
            items.push_back({side == 1 ? std::vector<std::string>{file, partner} : std::vector<std::string>{partner, file}});
        } else {
            items.push_back({{file}});
        }
    }
    return items;
}

std::vector<std::string> BatchOutputs(const BatchRun& run, size_t index) {
    // An index past the end or an item without inputs gives no outputs.
    if (index >= run.items.size() || run.items[index].inputs.empty()) return {};
    return OutputsOf(BatchOutputName(run.outputFolder, run.prefix, run.items[index].inputs[0], run.extension), run.job);
}

std::string OutputRefusal(const std::vector<std::string>& outputs, const std::vector<BatchItem>& items, bool replace,
                          std::set<std::string>& planned) {
    // Each output goes through three checks in order: being any item's input, duplicating an
    // output already planned in this run (compared lexically normalized), and existing when
    // replacing is not allowed. `planned` persists across calls, so the earlier item keeps a
    // contested output; outputs inserted before a refusal stay planned.
    for (const std::string& output : outputs) {
        for (const BatchItem& item : items)
            for (const std::string& input : item.inputs)
                if (SameFile(input, output)) return "refusing to write over " + output + ", an input of the run";
        if (!planned.insert(fs::path(output).lexically_normal().string()).second)
            return "another input gives the same output " + output;
        if (!replace && Exists(output)) return output + " exists (replacing it was not asked for)";
    }
    return {};
}

std::string BatchLogEnd(const BatchOutcome& outcome, int milliseconds) {
    std::string end;
    if (outcome.stopped) {
        // Refused and failed items count as processed here; only stopped ones do not.
        const auto processed = std::count_if(outcome.items.begin(), outcome.items.end(), [](const BatchItemResult& r) {
            return r.status != BatchItemStatus::Stopped;
        });
        end += LoadResString(2606) + FormatText(" (%d/%d)\r\n\r\n", int(processed), int(outcome.items.size()));
    }
    return end + FormatText(LoadResString(2860).c_str(), milliseconds);
}

// The calling thread is one of the workers. The count is clamped to [1, kMaxBatchWorkers], so one
// fewer extra thread is started. Each index is handed out once under nextMutex.
void RunOrdered(size_t count, int workers, const JobContext& context, const OrderedWork& work, const BatchLog& log) {
    ReorderedLog ordered(count, log, context.progress);
    size_t next = 0;
    std::mutex nextMutex;
    const auto worker = [&] {
        // A folder of the worker's own inside the run's (none without one), removed at its end.
        const std::optional<WorkFolder> folder =
            context.workFolder.empty() ? std::nullopt : WorkFolder::CreateIn(context.workFolder);
        JobContext own;
        own.threads = 1;
        own.stop = context.stop;
        own.workFolder = folder ? folder->Path() : std::string();
        // A stop request is checked before each new index; indexes not handed out are never Put
        // and are left for Finish.
        while (!context.stop.Requested()) {
            size_t i = 0;
            {
                std::lock_guard<std::mutex> lock(nextMutex);
                // Returning ends this worker, and its WorkFolder is destroyed with the folder's
                // contents.
                if (next == count) return;
                i = next++;
            }
            // The work runs outside nextMutex so items proceed in parallel; Put serializes the
            // logging.
            ordered.Put(i, work(i, own));
        }
    };
    std::vector<std::thread> threads;
    for (int w = 1; w < std::clamp(workers, 1, kMaxBatchWorkers); ++w) threads.emplace_back(worker);
    worker();
    for (std::thread& t : threads) t.join();
    ordered.Finish();
}

BatchOutcome RunBatch(const BatchRun& run, const JobContext& context, const BatchLog& log) {
    const Clock::time_point start = Clock::now();
    const size_t count = run.items.size();
    ConvertJob job = run.job;
    // A zero date becomes the current time once, so every item shares it and MPO items count
    // seconds from it.
    if (!job.save.date) job.save.date = time(nullptr);
    const bool mpo = EqualsIgnoreCase(run.extension, ".mpo");

    BatchOutcome outcome;
    outcome.items.resize(count);
    std::vector<std::string> refusals(count);
    std::vector<std::vector<std::string>> existed(count);  // outputs there before the run: never removed
    std::set<std::string> planned;
    for (size_t i = 0; i < count; ++i) {
        const BatchItem& item = run.items[i];
        BatchItemResult& r = outcome.items[i];
        if (!item.inputs.empty()) r.output = BatchOutputName(run.outputFolder, run.prefix, item.inputs[0], run.extension);
        const std::vector<std::string> outputs = OutputsOf(r.output, job);
        // The item may replace when the run allows it or when every output is either in mayReplace
        // or absent. Otherwise OutputRefusal refuses an existing output.
        const bool replace = run.replace || std::all_of(outputs.begin(), outputs.end(), [&](const std::string& o) {
                                 return run.mayReplace.count(o) || !Exists(o);
                             });
        // An item without inputs keeps an empty output name and is refused.
        refusals[i] = item.inputs.empty() ? "no input" : OutputRefusal(outputs, run.items, replace, planned);
        // Recorded before any item runs, so the cleanup after a failure spares files that were
        // already there.
        for (const std::string& output : outputs)
            if (Exists(output)) existed[i].push_back(output);
    }

    if (log) log(run.header);
    RunOrdered(count, run.workers, context, [&](size_t i, const JobContext& own) {
        const Clock::time_point itemStart = Clock::now();
        BatchItemResult& r = outcome.items[i];
        // A refused item still yields a log text and progress.
        if (!refusals[i].empty()) {
            r.status = BatchItemStatus::NotProcessed;
            r.reason = refusals[i];
        } else {
            ConvertJob itemJob = job;  // the template is read by every worker; each item runs a copy
            itemJob.inputs = run.items[i].inputs;
            itemJob.save.path = r.output;
            // MPO items get successive seconds, each clamped by MpoItemDate.
            if (mpo) itemJob.save.date = MpoItemDate(job.save.date, i);
            const JobResult result = RunConvertJob(itemJob, own);
            r.status = StatusOf(result);
            r.reason = result.error;
            r.written = result.written;
            if (result.tooFewPoints) r.tooFewPoints = result.matchedPoints;
            // A job that failed part-way leaves none of the files it was to write (a file there
            // before the run is the writer's to keep whole).
            if (r.status != BatchItemStatus::Done)
                for (const std::string& output : OutputsOf(r.output, job))
                    if (std::find(existed[i].begin(), existed[i].end(), output) == existed[i].end()) {
                        // A removal error, such as a file that was never written, is ignored.
                        std::error_code error;
                        fs::remove(output, error);
                    }
        }
        return ItemText(i, count, run.items[i], r, Milliseconds(itemStart));
    }, log);

    // True whenever a stop was requested by the end, even if every item had already been taken.
    outcome.stopped = context.stop.Requested();
    if (log) log(BatchLogEnd(outcome, Milliseconds(start)));
    return outcome;
}

}  // namespace orv
