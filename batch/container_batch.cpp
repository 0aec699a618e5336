/*
 * Runs the container batch jobs (lossless JPEG joins, splits and turns, DAS and MPO making and
 * restoring) over a list of items on the shared ordered pool. RunContainerBatch first works out
 * each item's outputs with OutputsOf and decides every refusal in index order. Only then do the
 * workers run RunLossless, RunDas or RunMpo per item, each writing only its own result slot.
 * ItemText turns a result into the item's log text. Temporary files go under the worker's own work
 * folder, and a failed item's new outputs are removed afterwards.
 */
#include "batch/container_batch.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <set>

#include "base/atomic_file.h"
#include "base/file_bytes.h"
#include "base/strings.h"
#include "base/work_folder.h"
#include "batch/job_messages.h"
#include "formats/jpeg/jpeg_lossless.h"
#include "formats/stereo_files/das.h"
#include "formats/stereo_files/mpo.h"

namespace orv {

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Rests on the enum order: every operation numbered up to JoinLeftRightLeft (Join through the
// turns) is a lossless JPEG one.
bool IsLossless(ContainerOp op) { return int(op) <= int(ContainerOp::JoinLeftRightLeft); }
bool IsDas(ContainerOp op) { return op == ContainerOp::MakeDas || op == ContainerOp::RestoreDas; }
bool IsJoin(ContainerOp op) { return op == ContainerOp::Join || op == ContainerOp::JoinLeftRightLeft; }

// The operations whose items must hold exactly two inputs; every other operation takes one.
bool TakesPair(ContainerOp op) { return IsJoin(op) || op == ContainerOp::MakeDas || op == ContainerOp::MpoFromPairs; }

std::string Header(ContainerOp op) {
    if (IsLossless(op)) return "Lossless Jpeg Multi Conversion\r\n\r\n";
    return IsDas(op) ? "Make DAS File\r\n\r\n" : "Make MPO File\r\n\r\n";
}

// What the log says of an item that failed, by job (and by operation for the lossless one).
std::string FailureText(ContainerOp op, bool progressive) {
    // A progressive input is reported first, before the join and split cases, because CheckJpegs
    // refuses it ahead of any other check.
    if (IsLossless(op)) {
        if (progressive) return "\r\nError! Don't support progressive_mode!\r\n\r\n";
        if (IsJoin(op)) return "\r\nError! Left/Right Jpeg format are different!\r\n\r\n";
        return op == ContainerOp::Split ? "Error!" : "Error!\r\n\r\n";
    }
    return IsDas(op) ? "Error  " : "   Error!!!\r\n\r\n";
}

std::string InFolder(const std::string& folder, const std::string& name) {
    // An empty folder gives the bare name, and a folder already ending in '/' gets no second
    // separator.
    if (folder.empty() || folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

bool SameFolder(const std::string& a, const std::string& b) {
    std::error_code error;
    // equivalent needs both paths to exist and gives false on error, so folders that are not there
    // yet are compared by their normalised spelling; the appended "" makes "a" and "a/" compare
    // equal.
    if (fs::equivalent(a, b, error)) return true;
    return (fs::path(a) / "").lexically_normal() == (fs::path(b) / "").lexically_normal();
}

bool Exists(const std::string& path) {
    std::error_code error;
    // symlink_status counts a dangling link as present, so a broken link in an output's place is
    // still treated as an existing file.
    return fs::exists(fs::symlink_status(path, error));
}

// The two files DasRestore writes into the folders, named as it names them; none when the file is not
// a whole DAS file (the item then fails when it runs).
std::vector<std::string> DasRestoreOutputs(const std::string& path, const std::string& leftFolder,
                                           const std::string& rightFolder) {
    std::vector<uint8_t> bytes;
    if (!ReadWholeFile(path, bytes)) return {};
    const std::optional<DasFile> file = DasParse(bytes.data(), bytes.size());
    // Fewer than four parts means no source parts to name, so nothing is planned and RunDas
    // reports the item as unreadable.
    if (!file || file->parts.size() < 4) return {};
    const DasSource* sources[2] = {&file->left, &file->right};
    std::string fallbacks[2];
    std::vector<std::string> outputs;
    for (size_t i = 0; i < 2; ++i) {
        const DasPart& part = file->parts[kDasLeftSource + i];
        const uint8_t* p = bytes.data() + part.offset;
        fallbacks[i] = std::string(i == 0 ? "restored_L" : "restored_R") +
                       (part.length >= 2 && p[0] == 'B' && p[1] == 'M' ? ".bmp" : ".jpg");
        const std::string name = DasPlainName(sources[i]->name);
        outputs.push_back(InFolder(i == 0 ? leftFolder : rightFolder, name.empty() ? fallbacks[i] : name));
    }
    // Two sources with one plain name in one folder would collide, e.g. both "photo.jpg" with no
    // right folder; the right one then takes its fallback, "restored_R.jpg" or ".bmp".
    if (outputs[1] == outputs[0]) outputs[1] = InFolder(rightFolder, fallbacks[1]);
    return outputs;
}

// The files an item writes, the main one first.
std::vector<std::string> OutputsOf(const ContainerRun& run, const BatchItem& item) {
    const std::string& input = item.inputs[0];
    // An empty right folder sends the right outputs to the main folder.
    const std::string& right = run.rightFolder.empty() ? run.folder : run.rightFolder;
    switch (run.op) {
    case ContainerOp::Split:
        return {BatchOutputName(run.folder, "", input, "_l.jpg"), BatchOutputName(right, "", input, "_r.jpg")};
    case ContainerOp::MakeDas: return {BatchOutputName(run.folder, "", input, ".das")};
    case ContainerOp::RestoreDas: return DasRestoreOutputs(input, run.folder, right);
    case ContainerOp::MpoFromParallel:
    case ContainerOp::MpoFromCrossed:
    case ContainerOp::MpoFromPairs: return {BatchOutputName(run.folder, "", input, ".mpo")};
    case ContainerOp::RestoreMpo:
        // Sharing one folder, the two halves need the "_l"/"_r" suffixes to differ; in separate
        // folders each keeps the input's base name with ".jpg".
        if (SameFolder(run.folder, right))
            return {BatchOutputName(run.folder, "", input, "_l.jpg"), BatchOutputName(right, "", input, "_r.jpg")};
        return {BatchOutputName(run.folder, "", input, ".jpg"), BatchOutputName(right, "", input, ".jpg")};
    default: return {BatchOutputName(run.folder, "", input, ".jpg")};  // the joins and the turns
    }
}

// How an item went.
struct ItemRun {
    // Done is the default, so a returned {} means success.
    BatchItemStatus status = BatchItemStatus::Done;
    std::string reason;
    bool progressive = false;  // the lossless operations refuse progressive JPEGs
};

ItemRun ReadFailed(const std::string& reason) { return {BatchItemStatus::ReadError, reason}; }
ItemRun WriteFailed(const std::string& reason) { return {BatchItemStatus::WriteError, reason}; }

// Each input a JPEG whose header can be read, sequential when `sequential`; with `sameSampling`, all
// sampled alike (a lossless join needs it).
ItemRun CheckJpegs(const std::vector<std::string>& inputs, bool sequential, bool sameSampling) {
    std::optional<JpegHeaderInfo> first;
    for (const std::string& input : inputs) {
        std::vector<uint8_t> bytes;
        if (!ReadWholeFile(input, bytes)) return ReadFailed("cannot read " + input + ": " + ReadFailureReason(input));
        const std::optional<JpegHeaderInfo> header = JpegReadHeaderInfo(bytes.data(), bytes.size());
        if (!header) return ReadFailed(input + " is not a JPEG file that can be read");
        if (sequential && header->progressive) {
            ItemRun r = ReadFailed(input + " is a progressive JPEG, which is not changed losslessly");
            r.progressive = true;
            return r;
        }
        if (sameSampling && first &&
            (first->maxSamplingH != header->maxSamplingH || first->maxSamplingV != header->maxSamplingV))
            return ReadFailed("the left and right JPEG are sampled differently and cannot be joined losslessly");
        first = header;
    }
    return {};
}

void Remove(const std::string& path) {
    std::error_code error;
    fs::remove(path, error);
}

ItemRun RunLossless(const ContainerRun& run, const std::vector<std::string>& in, const std::vector<std::string>& out,
                    const std::string& work) {
    // Every lossless operation refuses progressive inputs; only the joins also need both sides
    // sampled alike.
    ItemRun checked = CheckJpegs(in, true, IsJoin(run.op));
    if (checked.status != BatchItemStatus::Done) return checked;
    // The joins write temporary files, so they cannot run without the worker's folder.
    if (IsJoin(run.op) && work.empty()) return WriteFailed("no work folder for the temporary files of a join");
    const JpegSettings settings;
    std::string error;
    bool ok = false;
    switch (run.op) {
    case ContainerOp::Join:
        ok = LosslessJoin(out[0], in[0], in[1], run.swap, true, run.copyMarkers, work, &error);
        break;
    case ContainerOp::JoinLeftRightLeft: {
        // The pair first, then the first image of the pair once more on its right.
        const std::string pair = work + "/MTTMP0.JPG";
        ok = LosslessJoin(pair, in[0], in[1], run.swap, true, run.copyMarkers, work, &error) &&
             LosslessJoin(out[0], pair, run.swap ? in[1] : in[0], false, false, run.copyMarkers, work, &error);
        // Removed whether or not either join succeeded.
        Remove(pair);
        break;
    }
    case ContainerOp::Split:
        ok = LosslessSplit(in[0], out[0], out[1], run.swap, run.copyMarkers, settings, &error);
        break;
    default:
        // The offset from Rotate90 maps the four turning operations to 0..3 in enum order,
        // RotateByExif giving 3.
        ok = LosslessRotate(in[0], out[0], int(run.op) - int(ContainerOp::Rotate90), run.copyMarkers, settings, &error);
        break;
    }
    // Without an error text from the writer, the message names the main output.
    return ok ? ItemRun() : WriteFailed(error.empty() ? "cannot write " + out[0] : error);
}

ItemRun RunDas(const ContainerRun& run, const std::vector<std::string>& in, const std::vector<std::string>& out,
             bool replace) {
    if (run.op == ContainerOp::RestoreDas) {
        // An empty output list means DasRestoreOutputs could not parse the file as a whole DAS
        // file.
        if (out.empty()) return ReadFailed(in[0] + " is not a whole DAS file");
        // Outputs that exist were refused before the run unless replacing them was agreed.
        if (!DasRestore(in[0], run.folder, run.rightFolder.empty() ? run.folder : run.rightFolder,
                        DasRestoreMode::Folders, [replace](const std::string&, const std::string&) { return replace; }))
            return WriteFailed("cannot write " + out[0] + " and " + out[1] + " from " + in[0]);
        return {};
    }
    // DasWrite's failure does not tell a missing input from a failed write, so unreadable inputs
    // are reported before writing.
    for (const std::string& input : in) {
        std::error_code error;
        if (!fs::is_regular_file(input, error))
            return ReadFailed("cannot read " + input + ": " + ReadFailureReason(input));
    }
    if (!DasWrite(out[0], in[0], in[1], 0, 0))
        return WriteFailed("cannot write " + out[0] + " from " + in[0] + " and " + in[1] +
                           " (each must be a BMP or JPEG image)");
    return {};
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    AtomicFile file;
    // Each step runs only if the one before it succeeded.
    return file.Open(path, 0644) && file.Write(bytes.data(), bytes.size()) && file.Commit();
}

ItemRun RunMpo(const ContainerRun& run, const std::vector<std::string>& in, const std::vector<std::string>& out,
               const std::string& work) {
    MpoWriteOptions options;
    options.jpeg.subsampling = 2;
    if (run.op == ContainerOp::RestoreMpo) {
        std::vector<uint8_t> bytes;
        if (!ReadWholeFile(in[0], bytes)) return ReadFailed("cannot read " + in[0] + ": " + ReadFailureReason(in[0]));
        const std::vector<std::vector<uint8_t>> images = MpoSplitImages(bytes.data(), bytes.size());
        if (images.size() < 2) return ReadFailed(in[0] + " is not a multi-picture file with two images");
        // Only the first two images are written; any further images in the file are ignored.
        for (size_t i = 0; i < 2; ++i)
            if (!WriteFile(out[i], images[i])) return WriteFailed("cannot write " + out[i]);
        return {};
    }
    if (run.op == ContainerOp::MpoFromPairs) {
        // Progressive JPEGs are accepted here, and no sampling match is needed.
        ItemRun checked = CheckJpegs(in, false, false);
        if (checked.status != BatchItemStatus::Done) return checked;
        if (!MpoWrite(nullptr, out[0], in[0], in[1], options)) return WriteFailed("cannot write " + out[0]);
        return {};
    }
    // A side-by-side file: its halves through the worker's own files, the right one first when crossed.
    if (work.empty()) return WriteFailed("no work folder for the halves of " + in[0]);
    const std::string halves[2] = {work + "/MPOL.JPG", work + "/MPOR.JPG"};
    const auto removeHalves = [&] {
        for (const std::string& half : halves) Remove(half);
    };
    std::string error;
    // For a crossed file the split's swap puts the right half in MPOL.JPG, so it becomes the MPO's
    // first image.
    if (!LosslessSplit(in[0], halves[0], halves[1], run.op == ContainerOp::MpoFromCrossed, run.copyMarkers,
                       options.jpeg, &error)) {
        // A failed split may leave one half behind, so both are removed before returning.
        removeHalves();
        return ReadFailed(error);
    }
    // The frames are dated as the side-by-side file is, as MpoWrite dates frames by their files.
    struct stat st {};
    std::vector<uint8_t> frames[2];
    const bool read = stat(in[0].c_str(), &st) == 0 && ReadWholeFile(halves[0], frames[0]) &&
                      ReadWholeFile(halves[1], frames[1]);
    // The halves are removed before the read result is checked, so no work file outlives the item.
    removeHalves();
    if (!read) return ReadFailed("cannot read the halves of " + in[0]);
    if (!MpoWriteFrames(nullptr, out[0], frames[0], frames[1], options, st.st_mtime, st.st_mtime))
        return WriteFailed("cannot write " + out[0]);
    return {};
}

// The log text of one item; nothing for an item stopped or not started.
std::string ItemText(ContainerOp op, size_t index, size_t count, const BatchItem& item, const BatchItemResult& r,
                     bool progressive) {
    // No text at all, so the log carries nothing for an item that was stopped or never started.
    if (r.status == BatchItemStatus::Stopped) return {};
    // A refused item with no inputs is logged with an empty name.
    const std::string input = item.inputs.empty() ? std::string() : item.inputs[0];
    const std::string text = FormatText(LoadResString(2644).c_str(), int(index + 1), int(count), input.c_str());
    switch (r.status) {
    case BatchItemStatus::Done: return text + LoadResString(2627);
    case BatchItemStatus::NotProcessed: return text + "\r\n" + r.reason + "\r\n" + LoadResString(2624);
    default: return text + FailureText(op, progressive);
    }
}

}  // namespace

std::vector<std::string> ContainerOutputs(const ContainerRun& run, size_t index) {
    // An out-of-range index or an item with the wrong number of inputs gives no outputs, just as
    // the run does not process such an item.
    if (index >= run.items.size() || run.items[index].inputs.size() != (TakesPair(run.op) ? 2u : 1u)) return {};
    return OutputsOf(run, run.items[index]);
}

std::vector<BatchItem> PairedItems(const std::string& folder, const std::vector<InputPair>& pairs,
                                   const std::string& rightFolder) {
    std::vector<BatchItem> items;
    for (const InputPair& pair : pairs) {
        // The left name is always the first input; without a right name the item has one input,
        // and the pair operations turn that into a read error.
        BatchItem item{{InFolder(folder, pair.left)}};
        if (!pair.right.empty())
            item.inputs.push_back(InFolder(rightFolder.empty() ? folder : rightFolder, pair.right));
        items.push_back(std::move(item));
    }
    return items;
}

BatchOutcome RunContainerBatch(const ContainerRun& run, const JobContext& context, const BatchLog& log) {
    const Clock::time_point start = Clock::now();
    const size_t count = run.items.size();
    // Every item of a pair operation needs two inputs; every other item needs one.
    const size_t inputCount = TakesPair(run.op) ? 2 : 1;

    // Every refusal is decided here, before any item runs.
    BatchOutcome outcome;
    outcome.items.resize(count);
    std::vector<std::vector<std::string>> outputs(count);
    std::vector<std::string> refusals(count), missing(count);
    std::vector<bool> replace(count, false);
    std::vector<std::vector<std::string>> existed(count);  // outputs there before the run: never removed
    std::set<std::string> planned;
    for (size_t i = 0; i < count; ++i) {
        const BatchItem& item = run.items[i];
        if (item.inputs.empty()) {
            // Logged as not processed, not as a failure.
            refusals[i] = "no input";
            continue;
        }
        if (item.inputs.size() != inputCount) {
            // A wrong input count is a read error when the item runs, not a refusal; no outputs
            // are planned for it.
            missing[i] = inputCount == 2 ? item.inputs[0] + " has no right image to go with" : "give one file";
            continue;
        }
        outputs[i] = OutputsOf(run, item);
        outcome.items[i].output = outputs[i].empty() ? std::string() : outputs[i][0];
        // An item may replace when the run allows it or when each of its outputs is either absent
        // or agreed to; one unagreed existing output refuses the whole item.
        replace[i] = run.replace || std::all_of(outputs[i].begin(), outputs[i].end(), [&](const std::string& o) {
                         return run.mayReplace.count(o) || !Exists(o);
                     });
        refusals[i] = OutputRefusal(outputs[i], run.items, replace[i], planned);
        for (const std::string& output : outputs[i])
            if (Exists(output)) existed[i].push_back(output);
    }

    // The workers' folders go inside the run's; a run given none makes its own.
    JobContext runContext = context;
    std::optional<WorkFolder> runFolder;
    // The run's own folder stays held until this function returns, after every worker has
    // finished.
    if (runContext.workFolder.empty() && (runFolder = WorkFolder::Create())) runContext.workFolder = runFolder->Path();

    if (log) log(Header(run.op));
    RunOrdered(count, run.workers, runContext, [&](size_t i, const JobContext& own) {
        // Each call writes only its own slot of outcome.items, so the workers share no written
        // state.
        BatchItemResult& r = outcome.items[i];
        ItemRun done;
        if (!refusals[i].empty()) {
            done = {BatchItemStatus::NotProcessed, refusals[i]};
        } else if (!missing[i].empty()) {
            done = ReadFailed(missing[i]);
        } else {
            const std::vector<std::string>& in = run.items[i].inputs;
            done = IsLossless(run.op) ? RunLossless(run, in, outputs[i], own.workFolder)
                   : IsDas(run.op)    ? RunDas(run, in, outputs[i], replace[i])
                                      : RunMpo(run, in, outputs[i], own.workFolder);
        }
        r.status = done.status;
        r.reason = done.reason;
        if (r.status == BatchItemStatus::Done) {
            r.written = outputs[i];
        } else if (r.status != BatchItemStatus::NotProcessed) {
            // A failed item leaves none of its files (a file there before the run was replaced whole
            // or not at all).
            for (const std::string& output : outputs[i])
                if (std::find(existed[i].begin(), existed[i].end(), output) == existed[i].end()) Remove(output);
        }
        return ItemText(run.op, i, count, run.items[i], r, done.progressive);
    }, log);

    // Read once the pool has returned, so it reports whether a stop was asked during the run.
    outcome.stopped = context.stop.Requested();
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    // Elapsed time is measured from before the planning pass, so the log's total includes it.
    if (log) log(BatchLogEnd(outcome, int(milliseconds)));
    return outcome;
}

}  // namespace orv
