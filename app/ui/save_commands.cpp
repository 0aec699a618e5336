// Saving from the window: the stereo picture as arranged (S), a single image, the free-view picture,
// the left and right images as two files (Ctrl+S) and the MPO file (Alt+S). Each composes the picture,
// asks for the file with the options panel, and writes it on a worker through the conversion job's
// writers, so the metadata, the atomic replacement and the formats are the command line's.
#include <QDateTime>
#include <QDesktopServices>
#include <QUrl>
#include <QDir>
#include <ctime>
#include <filesystem>

#include "app/save_options.h"
#include "app/save_settings_store.h"
#include "app/view_layout.h"
#include "app/ui/animated_gif_dialog.h"
#include "app/ui/main_window.h"
#include "app/ui/qt_conversions.h"
#include "app/ui/save_dialog.h"
#include "app/ui/worker_run.h"
#include "base/atomic_file.h"
#include "base/paths.h"
#include "base/strings.h"
#include "batch/convert_job.h"
#include "batch/frame_3ds.h"
#include "platform/settings_store.h"
#include "stereo/stereo_load.h"

namespace orv {

namespace {

// The request a save with these settings makes for `path`.
SaveRequest RequestFor(const std::string& path, const SaveSettings& s, SaveType type) {
    SaveRequest r;
    r.path = path;
    r.quality = s.quality;
    if (s.targetOn && JpegFamily(type) && type != SaveType::Mpo) r.targetSize = std::max<uint64_t>(s.targetBytes, 1);
    r.tiffCompression = s.tiffCompression;
    r.colours = ColoursFor(type, s.colours);
    r.stripMetadata = !s.keepExif;
    r.noGhosts = s.noGhosts;
    return r;
}

// The date of the 3DS frames: the day chosen, at the time of day of the save.
time_t FrameDate(const SaveSettings& s) {
    if (!(s.mpoKind == 1 && s.exifTime && !s.keepExif)) return 0;
    const QDateTime now = QDateTime::currentDateTime();
    const QDate day(std::clamp(s.exifYear, 2000, 2100), std::clamp(s.exifMonth, 1, 12), 1);
    const QDate date(day.year(), day.month(), std::min(std::clamp(s.exifDay, 1, 31), day.daysInMonth()));
    return QDateTime(date, now.time()).toSecsSinceEpoch();
}

// What a trial save wrote: its size and the quality used; nothing when it failed.
std::optional<SaveTrial> TrialOf(const JobResult& r, const std::string& path, int quality) {
    std::error_code error;
    const uintmax_t size = std::filesystem::file_size(path, error);
    if (r.status != JobStatus::Done || error) return std::nullopt;
    return SaveTrial{path, uint64_t(size), r.quality ? r.quality : quality};
}

}  // namespace

SaveSettings& MainWindow::SaveSettingsNow() {
    if (!saveSettings_) saveSettings_ = LoadSaveSettings();
    return *saveSettings_;
}

HDIB MainWindow::ComposeForSave(StereoMode mode) const {
    if (!doc_.IsPair()) return DibDuplicate(doc_.left.image);
    return ComposeOutput(doc_.left.image, doc_.right.image, mode, doc_.alignment.offsetX, doc_.alignment.offsetY,
                         controller_.State().panorama, context_);
}

bool MainWindow::ShowSaveDialog(SaveDialog& dialog) {
    if (saveDialogForTests) return saveDialogForTests(dialog);
    // A test that answers the window's questions and not this dialog cancels it.
    if (answerForTests) return false;
    return dialog.exec() == QDialog::Accepted;
}

std::string MainWindow::TrialPath(SaveType type) const {
    const std::string folder = tempFolder_.empty() ? QDir::tempPath().toStdString() : tempFolder_;
    return folder + "/MT000" + SaveTypeRowOf(type).extension;
}

bool MainWindow::RunSaveCommand(int id) {
    switch (id) {
    case kSaveStereo:
    case kSaveSingle:
    case kSaveFreeView: SaveStereoPicture(id); return true;
    case kSaveLeftRight:
    case kSaveMpo: SaveSides(id); return true;
    case kSaveAnimatedGif: SaveAnimatedGif(); return true;
    default: return false;
    }
}

bool MainWindow::SaveEnabled(int id) const {
    switch (id) {
    case kSaveStereo:
    case kSaveSingle: return doc_.left.image && !loading_;
    case kSaveFreeView:
    case kSaveLeftRight:
    case kSaveMpo:
    case kSaveAnimatedGif:
    case 2266: return doc_.IsPair() && !singleMode_ && !loading_;  // and the depth map
    case 2023:  // resize, format, sharpen and edges, which also change the whole pair
    case 4237:
    case 2124:
    case 2167: return doc_.left.image && !loading_;
    default: return false;
    }
}

bool MainWindow::SavePicture() { return SaveStereoPicture(kSaveStereo); }

bool MainWindow::SaveStereoPicture(int id) {
    if (!doc_.left.image || loading_ || (id == kSaveFreeView && !doc_.IsPair())) return false;
    SaveSettings& settings = SaveSettingsNow();
    const StereoMode shown = ShownMode();
    StereoMode mode = SaveComposeMode(id, shown, settings.alwaysSideBySide);
    HDIB picture = ComposeForSave(mode);
    if (!picture) {
        ShowMessage(LoadResString(2506), LoadResString(2505));
        return false;
    }
    const SideSource source = doc_.left.source;
    const TrialWriter trial = [this, source](const HDIB& picture, StereoMode mode, const SaveSettings& s,
                                             SaveType type) -> std::optional<SaveTrial> {
        SaveRequest request = RequestFor(TrialPath(type), s, type);
        RenderSettings render = render_;
        render.jpeg.subsampling = s.subsampling;
        return TrialOf(orv::SavePicture(picture, mode, request, render, JobContext{}, s.keepExif ? &source : nullptr),
                       request.path, s.quality);
    };
    const Recomposer recompose = [this, id, shown](bool sideBySide) {
        return ComposeForSave(SaveComposeMode(id, shown, sideBySide));
    };
    const bool single = singleMode_ || !doc_.IsPair();
    SaveDialog dialog(this, SaveVariant::Stereo, SaveKindFor(id, shown), mode, DibDuplicate(picture), settings, render_,
                      PathWithoutExtension(doc_.left.source.path), trial, recompose);
    dialog.setWindowTitle(Text(single ? 2695 : 2508));
    const bool accepted = ShowSaveDialog(dialog);
    settings = dialog.Settings();
    settings.lastType = int(dialog.Type());
    if (!accepted) {
        StoreSaveSettings(settings);
        return false;
    }
    // The box may have composed the picture again.
    picture = DibDuplicate(dialog.Picture());
    mode = dialog.Composed();
    const std::string path = dialog.ChosenPath();
    if (path.empty()) return false;
    const SaveRequest request = RequestFor(path, settings, dialog.Type());
    RenderSettings render = render_;
    render.jpeg.subsampling = settings.subsampling;
    return WriteOnWorker(settings, path, dialog.Type(), [&](const JobContext& job) {
        return orv::SavePicture(picture, mode, request, render, job, settings.keepExif ? &source : nullptr);
    });
}

// Writes one file on a worker behind a progress box; then, when it was written, the settings are kept
// with its folder, the document counts as saved and the browser shows the file if its flag asks.
bool MainWindow::WriteOnWorker(SaveSettings& settings, const std::string& path, SaveType type,
                               const std::function<JobResult(const JobContext&)>& write) {
    JobResult result;
    if (!RunOnWorker(this, Text(2508), [&](const JobContext& job) { result = write(job); })) return false;
    if (result.status != JobStatus::Done) {
        ShowMessage(LoadResString(2509), LoadResString(2505));
        return false;
    }
    settings.folder = FileDirectory(path);
    StoreSaveSettings(settings);
    FinishSave({path});
    if (BrowserFlag(settings.browserFlags, type)) ShowInBrowser({path});
    return true;
}

// The aligned pair as a GIF that shows its two images in turn: the box with its playing preview, then
// the reduction and the file on a worker.
bool MainWindow::SaveAnimatedGif() {
    if (!doc_.IsPair() || singleMode_ || loading_) return false;
    SaveSettings& settings = SaveSettingsNow();
    const HDIB picture = ComposeForSave(StereoMode::SideBySide);
    if (!picture) {
        ShowMessage(LoadResString(2506), LoadResString(2505));
        return false;
    }
    AnimatedGifDialog dialog(this, picture, settings, alternationTens_, PathWithoutExtension(doc_.left.source.path));
    dialog.setWindowTitle(Text(2508));
    const bool accepted = animatedGifForTests ? animatedGifForTests(dialog)
                          : answerForTests   ? false
                                             : dialog.exec() == QDialog::Accepted;
    settings = dialog.Settings();
    const std::string path = dialog.ChosenPath();
    if (!accepted || path.empty()) {
        StoreSaveSettings(settings);
        return false;
    }
    alternationTens_ = AlternationInterval(dialog.Interval());
    RegWriteString("nAniint", std::to_string(alternationTens_));
    SaveRequest request;
    request.path = path;
    request.colours = ColoursFor(SaveType::Gif, settings.colours);
    request.gifDelay = alternationTens_;
    const std::string comment = doc_.left.source.info.comment;
    return WriteOnWorker(settings, path, SaveType::Gif, [&](const JobContext& job) {
        return orv::SaveAnimatedGif(picture, request, comment, job);
    });
}

bool MainWindow::SaveSides(int id) {
    if (!doc_.IsPair() || singleMode_ || loading_) return false;
    SaveSettings& settings = SaveSettingsNow();
    const StereoMode mode = SaveComposeMode(id, ShownMode(), false);
    const HDIB picture = ComposeForSave(mode);
    if (!picture) {
        ShowMessage(LoadResString(2506), LoadResString(2505));
        return false;
    }
    // The halves: top and bottom for the mirrored over/under arrangements, else left and right.
    StereoCut cut = StereoCutImage(picture, MirroredOverUnder(mode) ? StereoFormat::OverUnder : StereoFormat::SideBySide);
    HDIB halves[2] = {std::move(cut.left), std::move(cut.right)};
    if (!halves[0] || !halves[1]) {
        ShowMessage(LoadResString(2506), LoadResString(2505));
        return false;
    }
    const bool mpo = id == kSaveMpo;
    const SideSource sources[2] = {doc_.left.source, doc_.right.source};
    // What the MPO's frames are: the halves, or 3DS frames made of them.
    const auto frames = [&halves](const SaveSettings& s) -> std::pair<HDIB, HDIB> {
        if (s.keepExif || s.mpoKind != 1 || !s.resize3ds) return {DibDuplicate(halves[0]), DibDuplicate(halves[1])};
        return {Frame3ds(halves[0], s.border3ds), Frame3ds(halves[1], s.border3ds)};
    };
    const auto renderFor = [this](const SaveSettings& s) {
        RenderSettings render = render_;
        render.jpeg.subsampling = s.subsampling;
        render.jpeg.nintendoTemplates = s.mpoKind == 1;
        return render;
    };
    const TrialWriter trial = [&](const HDIB&, StereoMode, const SaveSettings& s, SaveType type) -> std::optional<SaveTrial> {
        SaveRequest request = RequestFor(TrialPath(type), s, type);
        JobResult r;
        if (mpo) {
            request.date = FrameDate(s);
            const auto [left, right] = frames(s);
            r = SaveImagePair(left, right, sources[0], sources[1], request, renderFor(s), JobContext{});
        } else {
            r = orv::SavePicture(halves[0], StereoMode::SingleImage, request, renderFor(s), JobContext{},
                                 s.keepExif ? &sources[0] : nullptr);
        }
        return TrialOf(r, request.path, s.quality);
    };
    SaveDialog dialog(this, mpo ? SaveVariant::Mpo : SaveVariant::LeftRight, SaveKind::Stereo, mode,
                      DibDuplicate(halves[0]), settings, render_, PathWithoutExtension(doc_.left.source.path),
                      trial, {});
    dialog.setWindowTitle(Text(mpo ? 2421 : 2511));
    const bool accepted = ShowSaveDialog(dialog);
    const int lastType = settings.lastType;
    settings = dialog.Settings();
    // The MPO dialog's one type does not count as the type saved last.
    settings.lastType = mpo ? lastType : int(dialog.Type());
    StoreSaveSettings(settings);
    if (!accepted) return false;
    const std::string chosen = dialog.ChosenPath();
    if (chosen.empty()) return false;
    std::vector<std::string> paths;
    if (mpo) {
        paths = {chosen};
    } else {
        const auto [left, right] = SideFileNames(chosen, settings.leftSuffix.empty() ? "_l" : settings.leftSuffix,
                                                 settings.rightSuffix.empty() ? "_r" : settings.rightSuffix);
        paths = {left, right};
    }
    // Each file that is there already is replaced only when the user says so.
    for (const std::string& path : paths) {
        std::error_code error;
        if (std::filesystem::exists(path, error) && Ask(LoadResString(2512), FileName(path), false) != Answer::Yes)
            return false;
    }
    const SaveType type = dialog.Type();
    const RenderSettings render = renderFor(settings);
    JobResult result;
    const bool done = RunOnWorker(this, Text(mpo ? 2421 : 2511), [&](const JobContext& job) {
        if (mpo) {
            SaveRequest request = RequestFor(paths[0], settings, type);
            request.date = FrameDate(settings);
            const auto [left, right] = frames(settings);
            result = SaveImagePair(left, right, sources[0], sources[1], request, render, job);
            return;
        }
        for (int side = 0; side < 2 && result.status == JobStatus::Done; ++side)
            result = orv::SavePicture(halves[side], StereoMode::SingleImage, RequestFor(paths[size_t(side)], settings, type),
                                      render, job, settings.keepExif ? &sources[side] : nullptr);
    });
    if (!done) return false;
    if (result.status != JobStatus::Done) {
        ShowMessage(LoadResString(2509), LoadResString(2505));
        return false;
    }
    settings.folder = FileDirectory(paths[0]);
    StoreSaveSettings(settings);
    FinishSave(paths);
    if (!mpo && BrowserFlag(settings.browserFlags, type)) ShowInBrowser(paths);
    return true;
}

// After a save: nothing left to save, the next save starts in this folder, and the images are named
// after the files written (the MPO and the stereo picture give both sides their one name).
void MainWindow::FinishSave(const std::vector<std::string>& paths) {
    controller_.Saved();
    doc_.left.source.path = paths.front();
    if (doc_.IsPair()) doc_.right.source.path = paths.back();
    Recompose(true);
}

// "orv.htm" in the run's temporary folder, showing the files saved, opened in the desktop's browser.
void MainWindow::ShowInBrowser(const std::vector<std::string>& paths) {
    if (tempFolder_.empty()) return;
    const std::string page = tempFolder_ + "/orv.htm";
    const std::string text = BrowserPage(paths);
    AtomicFile file;
    if (!file.Open(page) || !file.Write(text.data(), text.size()) || !file.Commit()) return;
    // Tests look at the page; they do not start a browser.
    if (!answerForTests && !saveDialogForTests) QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(page)));
}

}  // namespace orv
