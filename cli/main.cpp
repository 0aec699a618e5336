// orvelle-cli: the program's conversions without a display, for scripts, servers and tests. It reads
// its arguments, describes the work as a job, runs it, and reports.
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <algorithm>
#include <cerrno>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "align/alignment_file.h"
#include "base/paths.h"
#include "base/progress.h"
#include "base/web_address.h"
#include "batch/convert_job.h"
#include "batch/job_messages.h"
#include "cli/cli_batch.h"
#include "cli/cli_job.h"
#include "cli/cli_options.h"
#include "formats/exif/exif_properties.h"
#include "formats/image_load.h"
#include "platform/render_settings_store.h"
#include "platform/download.h"
#include "platform/settings_store.h"
#include "base/work_folder.h"
#include "stereo/compose.h"
#include "stereo/sample_pair.h"

namespace {

using namespace orv;

constexpr int kOk = 0;
constexpr int kFileError = 1;
constexpr int kUsageError = 2;

int Fail(int status, const std::string& message) {
    std::cerr << "orvelle-cli: " << message << "\n";
    return status;
}

int Usage(const std::string& error) {
    std::cerr << "orvelle-cli: " << error << "\nsee 'orvelle-cli --help'\n";
    return kUsageError;
}

// Prints what a job says, and gives its exit status: a job refused is a usage error.
int Report(const JobResult& result) {
    for (const std::string& warning : result.warnings) std::cerr << "orvelle-cli: warning: " << warning << "\n";
    for (const std::string& note : result.notes) std::cerr << "orvelle-cli: " << note << "\n";
    switch (result.status) {
    case JobStatus::Done: return kOk;
    case JobStatus::Refused: return Fail(kUsageError, result.error);
    case JobStatus::FileError:
    case JobStatus::Stopped: return Fail(kFileError, result.error);
    }
    return kFileError;
}

LosslessJob LosslessJobFor(const CliOptions& o) {
    LosslessJob job;
    job.inputs = o.inputs;
    job.output = o.output;
    job.stripMetadata = o.stripMetadata;
    job.jpeg = RenderSettingsFrom(LoadAppSettings()).jpeg;
    job.swap = o.swap;
    if (o.losslessSplit) job.kind = LosslessJob::Kind::Split;
    if (o.losslessJoin) job.kind = LosslessJob::Kind::Join;
    LosslessRequest& r = job.request;
    job.autoRotate = o.losslessRotate == -1;
    if (o.losslessRotate == 90) r.op = LosslessOp::Rotate90;
    if (o.losslessRotate == 180) r.op = LosslessOp::Rotate180;
    if (o.losslessRotate == 270) r.op = LosslessOp::Rotate270;
    if (o.losslessFlip) r.op = o.losslessFlip == 'h' ? LosslessOp::FlipHorizontal : LosslessOp::FlipVertical;
    if (o.losslessCrop) {
        r.op = LosslessOp::Crop;
        r.width = (*o.losslessCrop)[0], r.height = (*o.losslessCrop)[1];
        r.x = (*o.losslessCrop)[2], r.y = (*o.losslessCrop)[3];
    }
    return job;
}

// What the properties view shows of a file, as text.
int PrintExif(const std::string& path) {
    LoadInfo info;
    const HDIB image = ImageLoad(path, &info);
    if (!image) return Fail(kFileError, "cannot read " + path + ": " + ReadFailureReason(path));
    const ExifProperties p = ExifShowProperties(path, DibWidth(image), DibHeight(image), info.fileType,
                                                info.sourceWidth, info.sourceHeight, info.sourceBits, 0);
    std::cout << ExifPropertiesText(FileName(path), p);
    return kOk;
}

// A sample pair made by the program, and pictures composed from it, in `folder`.
int RunDemo(std::string folder, const JobContext& context) {
    if (folder.empty()) folder = "orvelle-demo";
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) return Fail(kFileError, "cannot create " + folder);
    auto [left, right] = MakeSamplePair(1200, 800);
    RenderSettings render;
    render.anaglyph.colourKind = ColourAnaglyphKind::Dubois;
    const auto save = [&](const HDIB& picture, StereoMode mode, const std::string& path) {
        SaveRequest request;
        request.path = path;
        return Report(SavePicture(picture, mode, request, render, context));
    };
    const std::string l = folder + "/sample_l.bmp", r = folder + "/sample_r.bmp";
    if (int s = save(left, StereoMode::SingleImage, l)) return s;
    if (int s = save(right, StereoMode::SingleImage, r)) return s;
    std::cout << "Sample pair: " << l << " and " << r << "\n";
    const struct {
        StereoMode mode;
        const char* name;
    } outputs[] = {{StereoMode::SideBySide, "side_by_side.bmp"},
                   {StereoMode::OverUnder, "over_under.bmp"},
                   {StereoMode::ColourAnaglyph, "anaglyph_dubois.bmp"},
                   {StereoMode::RowInterlace, "row_interlace.bmp"}};
    for (const auto& o : outputs) {
        const HDIB picture = ComposeOutput(left, right, o.mode, 12, 0, false, ComposeContextFor(render));
        const std::string path = folder + "/" + o.name;
        if (!picture) return Fail(kFileError, "cannot compose " + path);
        if (int s = save(picture, o.mode, path)) return s;
        std::cout << "Wrote " << path << " (" << DibWidth(picture) << " x " << DibHeight(picture) << ", "
                  << StereoModeHyphenated(o.mode) << ", offset 12,0)\n";
    }
    return kOk;
}

// Inputs given as web addresses are downloaded into the run's work folder first. An address of one
// side of a pair ("x_r.jpg") given alone brings the other side when the server has it, and the two
// are the pair in their order; without it the image is taken alone. An error message, or "".
std::string FetchWebInputs(std::vector<std::string>& inputs, const std::string& folder) {
    const auto fetch = [&](const std::string& url, DownloadResult& result) {
        DownloadRequest request;
        request.url = url;
        request.folder = folder;
        result = DownloadFile(request, {});
        return result.status == DownloadStatus::Done;
    };
    const bool alone = inputs.size() == 1;
    for (std::string& input : inputs) {
        if (!IsWebAddress(input)) continue;
        DownloadResult result;
        if (!fetch(input, result)) {
            return "cannot download " + input +
                   (result.httpStatus ? " (HTTP " + std::to_string(result.httpStatus) + ")" : ": " + result.error);
        }
        std::string partner = input;
        const int side = alone ? PartnerName(partner) : 0;
        input = result.path;
        DownloadResult other;
        if (side && fetch(partner, other)) {
            inputs.insert(side == 1 ? inputs.end() : inputs.begin(), other.path);
            break;
        }
    }
    return {};
}

// The alignment values the command applies, with those of the --load-alignment file; nothing, with
// the reason, when the file cannot be used.
std::optional<AlignmentValues> AlignmentFor(const CliOptions& o, std::string& error) {
    AlignmentValues file;
    if (!o.loadAlignment.empty()) {
        std::string reason;
        const std::optional<AlignmentValues> loaded = LoadAlignmentValues(o.loadAlignment, file, &reason);
        if (!loaded) {
            error = "cannot read alignment file " + o.loadAlignment + ": " + reason;
            return std::nullopt;
        }
        file = *loaded;
    }
    return AppliedAlignment(o, file);
}

int SaveAlignment(const std::string& path, const AlignmentValues& alignment) {
    if (!SaveAlignmentValues(path, alignment))
        return Fail(kFileError, "cannot write " + path + ": " + WriteFailureReason(path, errno));
    return kOk;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    auto options = ParseCliOptions(args, error);
    if (!options) return Usage(error);
    if (options->help) {
        std::cout << CliUsage();
        return kOk;
    }
    if (options->version) {
        std::cout << "orvelle-cli " << ORVELLE_VERSION << "\n";
        return kOk;
    }
    if (!options->settingsFile.empty()) SetSettingsFile(options->settingsFile);

    // One conversion at a time, on every core, with a progress line on a terminal and a work folder of
    // its own, removed when the run ends.
    TerminalProgressSink terminal(STDERR_FILENO);
    JobContext context;
    context.progress = isatty(STDERR_FILENO) ? &terminal : nullptr;
    const std::optional<WorkFolder> work = WorkFolder::Create();
    if (work) context.workFolder = work->Path();

    if (options->demo) return RunDemo(options->demoFolder, context);
    const std::optional<AlignmentValues> alignment = AlignmentFor(*options, error);
    if (!alignment) return Fail(kFileError, error);
    if (options->batch) {
        // A batch frees and takes again buffers of the same sizes for every file: the freed memory is
        // kept for the next file instead of going back to the system, which would cost a page fault
        // for every 4 KiB of it on the next use.
        mallopt(M_MMAP_THRESHOLD, 64 << 20);
        mallopt(M_TRIM_THRESHOLD, 256 << 20);
        return RunCliBatch(*options, *alignment, context);
    }
    if (options->inputs.empty()) return SaveAlignment(options->saveAlignment, *alignment);  // only the file
    if (std::any_of(options->inputs.begin(), options->inputs.end(), IsWebAddress)) {
        if (!work) return Fail(kFileError, "cannot make a work folder for the downloads");
        QCoreApplication network(argc, argv);  // what QtNetwork needs to run
        const std::string error = FetchWebInputs(options->inputs, work->Path());
        if (!error.empty()) return Fail(kFileError, error);
    }
    if (options->exif) return PrintExif(options->inputs[0]);
    if (options->split) {
        const JobResult result = RunSplitJob(options->inputs[0], options->output, context);
        for (const std::string& name : result.written) std::cout << "Wrote " << name << "\n";
        for (const std::string& note : result.notes) std::cout << note << "\n";
        JobResult shown;
        shown.status = result.status;
        shown.error = result.error;
        shown.warnings = result.warnings;
        return Report(shown);
    }
    if (options->Lossless()) {
        const JobResult result = RunLosslessJob(LosslessJobFor(*options), context);
        if (options->losslessSplit)
            for (const std::string& name : result.written) std::cout << "Wrote " << name << "\n";
        return Report(result);
    }
    if (!options->output.empty() && !OutputFormatKnown(options->output))
        return Usage("cannot write the format of " + options->output +
                     " (known: .jpg, .jps, .stj, .mpo, .das, .bmp, .tif, .png, .tga, .gif)");
    const JobResult result = RunConvertJob(JobFor(*options, *alignment), context);
    const int status = Report(result);
    if (status != kOk) return status;
    // What was applied: the values found from the pair, else those given.
    const AlignmentValues& applied = result.foundAlignment ? *result.foundAlignment : *alignment;
    if (options->printAlignment) {
        if (result.foundAlignment) std::cout << "Matched points=" << result.matchedPoints << "\n";
        std::string text = AlignmentValuesText(applied);
        text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
        std::cout << text;
    }
    if (options->saveAlignment.empty()) return status;
    return SaveAlignment(options->saveAlignment, applied);
}
