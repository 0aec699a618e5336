// The window's open commands and its walk through a folder: the open dialogs, the files opened last,
// next and previous with the step ahead read in the background, the folder's slide show and its watch.
#include <QFileSystemWatcher>
#include <QMessageBox>
#include <QThread>
#include <filesystem>

#include "app/ui/main_window.h"
#include "app/ui/open_dialog.h"
#include "base/paths.h"
#include "base/strings.h"
#include "platform/settings_store.h"

namespace orv {

namespace {

namespace fs = std::filesystem;

// Files from this size on are read on a worker (a camera's full-size JPEG takes a tenth of a second
// and more to decode).
constexpr uintmax_t kReadAsideBytes = uintmax_t(1) << 20;

constexpr int kOpenPair = 2000, kOpenStereo = 2019, kOpenSingle = 2182, kOpenStored = 2144, kNext = 2069,
              kPrevious = 2070, kOneView = 2074, kSlideShow = 2071, kWatch = 2269, kClearRecent = 2149,
              kFirstRecent = 2151, kLastRecent = 2155;

// How one file is read with an open type. A file that says how it holds its pair (an MPO, a DAS
// container, a JPS) is read as it says whatever stereo layout is pending; single-image mode still
// takes its first picture alone.
std::optional<StereoFormat> FormatFor(const std::vector<std::string>& paths, int openType) {
    std::optional<StereoFormat> format = OpenFormat(openType);
    if (paths.size() == 1 && format && *format != StereoFormat::Single && StereoLayoutOfFile(paths[0])) format.reset();
    return format;
}

// What identifies a file's content cheaply: a file changed since it was read ahead is read again.
struct FileStamp {
    uintmax_t size = 0;
    fs::file_time_type time;
    bool operator==(const FileStamp&) const = default;
};

std::vector<FileStamp> Stamps(const std::vector<std::string>& paths) {
    std::vector<FileStamp> stamps;
    for (const std::string& path : paths) {
        std::error_code error;
        stamps.push_back({fs::file_size(path, error), fs::last_write_time(path, error)});
    }
    return stamps;
}

std::vector<std::string> PathsOf(const WalkStep& step) {
    return step.right.empty() ? std::vector<std::string>{step.left} : std::vector<std::string>{step.left, step.right};
}

}  // namespace

// A step of the walk read on a worker before it is asked for.
struct MainWindow::ReadAheadJob {
    std::vector<std::string> paths;
    int openType = 0;
    std::vector<FileStamp> stamps;
    QThread* reader = nullptr;        // until it has finished
    std::optional<PairDocument> doc;  // written by the worker, read once it has finished
    std::string failedPath;
};

void MainWindow::OpenFiles(const std::vector<std::string>& paths, int openType, bool asked) {
    if (paths.empty() || (!asked && !controller_.MayClose())) return;
    OpenDocument(paths, openType);
}

void MainWindow::OpenDocument(const std::vector<std::string>& paths, int openType) {
    if (paths.empty()) {
        BuildPresentation();
        Recompose(true);
        return;
    }
    if (loader_) return;  // one read at a time
    // The step the walk read ahead.
    if (readAhead_ && readAhead_->paths == paths && readAhead_->openType == openType &&
        readAhead_->stamps == Stamps(paths)) {
        const std::shared_ptr<ReadAheadJob> job = std::move(readAhead_);
        if (job->reader) job->reader->wait();
        FinishOpen(paths, openType, std::move(job->doc), job->failedPath);
        return;
    }
    const std::optional<StereoFormat> format = FormatFor(paths, openType);
    // Large files (a camera's full-size JPEGs) are read on a worker: the window is there at once and
    // answers while they decode, and shows the pair when it is read.
    std::error_code error;
    const auto large = [&](const std::string& path) { return fs::file_size(path, error) >= kReadAsideBytes && !error; };
    if (std::any_of(paths.begin(), paths.end(), large)) {
        if (!doc_.left.image) {
            BuildPresentation();
            Recompose(true);
        }
        loading_ = true;
        UpdateActions();
        auto job = std::make_shared<ReadAheadJob>();
        loader_ = QThread::create([paths, format, job] {
            PairDocument whole;
            if (OpenPairDocument(paths, format, whole, &job->failedPath) == OpenResult::Opened) job->doc = std::move(whole);
        });
        connect(loader_, &QThread::finished, this, [this, paths, openType, job] {
            loader_->deleteLater();
            loader_ = nullptr;
            loading_ = false;
            FinishOpen(paths, openType, std::move(job->doc), job->failedPath);
        });
        loader_->start();
        return;
    }
    PairDocument opened;
    std::string failedPath;
    if (OpenPairDocument(paths, format, opened, &failedPath) == OpenResult::Opened)
        FinishOpen(paths, openType, std::move(opened), failedPath);
    else
        FinishOpen(paths, openType, std::nullopt, failedPath);
}

void MainWindow::FinishOpen(const std::vector<std::string>& paths, int openType, std::optional<PairDocument> doc,
                            const std::string& failedPath) {
    // The walk moves on also past a file that could not be read; what was shown stays.
    walk_ = WalkStep{paths[0], paths.size() > 1 ? paths[1] : std::string(), walk_.index, walk_.count};
    if (!doc) {
        quickAlignWhenShown_ = false;
        UpdateActions();
        ShowMessage(LoadResString(2503), failedPath.empty() ? paths[0] : failedPath);
        return;
    }
    shownFiles_ = paths;
    if (paths.size() == 1) {
        openType_ = openType;
        singleMode_ = FormatFor(paths, openType) == StereoFormat::Single;
    } else {
        singleMode_ = false;
    }
    if (const auto place = WalkStepFrom(0, false)) walk_ = *place;
    RegWriteString("OpenFolder", FileDirectory(paths.back()));
    AddRecent(recent_, {paths[0], paths.size() > 1 ? paths[1] : std::string(),
                        paths.size() > 1 ? kOpenTypeAsk : singleMode_ ? kOpenTypeRecentSingle : openType});
    WriteRecentList(recent_);
    ShowDocument(std::move(*doc));
    if (RegReadString("nFitSize") == "1") RunCommand(2002);
    if (watcher_) WatchFolder();
    ReadAhead();
    QuickAlignIfAsked();
}

// The folder's names, read again only when the folder changed since: finding the place of what is
// shown and the step ahead take the listing the key press read.
const std::vector<std::string>& MainWindow::FolderNames(const std::string& folder) {
    std::error_code error;
    const fs::file_time_type changed = fs::last_write_time(folder, error);
    auto it = folderNames_.find(folder);
    if (it == folderNames_.end() || error || it->second.first != changed) {
        if (folderNames_.size() > 4) folderNames_.clear();
        it = folderNames_.insert_or_assign(folder, std::pair{changed, ReadFolderNames(folder)}).first;
    }
    return it->second.second;
}

std::optional<WalkStep> MainWindow::WalkStepFrom(int step, bool oneView) {
    return StepInFolder(walk_.left, walk_.right, step, oneView, !singleMode_,
                        [this](const std::string& folder) { return FolderNames(folder); });
}

bool MainWindow::ReadAheadDone() const {
    return readAhead_ && (!readAhead_->reader || readAhead_->reader->isFinished());
}

// The next step in the direction of the walk is read while the user looks at this one, so that the
// key shows it at once.
void MainWindow::ReadAhead() {
    DropReadAhead();
    if (shownFiles_.empty()) return;
    const std::optional<WalkStep> next = WalkStepFrom(walkDirection_, false);
    if (!next) return;
    const std::vector<std::string> paths = PathsOf(*next);
    if (paths == shownFiles_) return;
    auto job = std::make_shared<ReadAheadJob>();
    job->paths = paths;
    job->openType = paths.size() > 1 ? kOpenTypeAsk : openType_;
    job->stamps = Stamps(paths);
    const std::optional<StereoFormat> format = FormatFor(paths, job->openType);
    ReadAheadJob* raw = job.get();
    job->reader = QThread::create([raw, paths, format] {
        PairDocument doc;
        if (OpenPairDocument(paths, format, doc, &raw->failedPath) == OpenResult::Opened) raw->doc = std::move(doc);
    });
    QThread* reader = job->reader;
    readers_.push_back(reader);
    // The job lives until its worker has finished, also when it is no longer wanted.
    connect(reader, &QThread::finished, this, [this, reader, job] {
        readers_.erase(std::remove(readers_.begin(), readers_.end(), reader), readers_.end());
        job->reader = nullptr;
        reader->deleteLater();
    });
    reader->start(QThread::LowPriority);
    readAhead_ = std::move(job);
}

void MainWindow::DropReadAhead() { readAhead_.reset(); }

void MainWindow::Walk(int step, bool oneView) {
    if (loading_ || shownFiles_.empty() || !controller_.MayClose()) return;
    const std::optional<WalkStep> next = WalkStepFrom(step, oneView);
    if (!next) return;
    walkDirection_ = step;
    const std::vector<std::string> paths = PathsOf(*next);
    OpenDocument(paths, paths.size() > 1 ? kOpenTypeAsk : openType_);
}

void MainWindow::SlideTick() {
    if (!slideShow_) {
        slideTimer_.stop();
        Recompose(true);
        return;
    }
    if (loading_) {
        slideTimer_.start(100);
        return;
    }
    slideTimer_.start(std::clamp(RegReadInt("SlideTime", 30), 1, 3600) * 100);
    Walk(+1, false);
}

// The folder of the file shown is watched: a new image there is opened once it has stopped growing.
void MainWindow::WatchFolder() {
    if (shownFiles_.empty()) return;
    const QString folder = QString::fromStdString(FileDirectory(shownFiles_[0]).empty() ? "." : FileDirectory(shownFiles_[0]));
    if (!watcher_) {
        watcher_ = new QFileSystemWatcher(this);
        connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { watchSettle_.start(500); });
    }
    if (watcher_->directories() != QStringList{folder}) {
        if (!watcher_->directories().isEmpty()) watcher_->removePaths(watcher_->directories());
        watcher_->addPath(folder);
    }
    watchedImages_ = FolderImages(ReadFolderNames(folder.toStdString()));
}

void MainWindow::FolderChanged() {
    if (!watcher_ || watcher_->directories().isEmpty()) return;
    const std::string folder = watcher_->directories().front().toStdString();
    const std::vector<std::string> now = FolderImages(ReadFolderNames(folder));
    const std::optional<std::string> added = FirstNewName(watchedImages_, now);
    watchedImages_ = now;
    // Files that went away only change the list.
    if (!added) return;
    if (loading_) {
        watchSettle_.start(500);
        return;
    }
    OpenFiles({(folder.back() == '/' ? folder : folder + "/") + *added}, openType_);
}

void MainWindow::OpenRecent(int k) {
    const RecentEntry entry = recent_[k];
    if (entry.Empty()) return;
    if (!entry.right.empty()) return OpenFiles({entry.left, entry.right}, kOpenTypeAsk);
    const int type = entry.openType % 100;
    OpenFiles({entry.left}, type == kOpenTypeRecentSingle ? kOpenTypeSingle : type);
}

// Left and right files: two chosen at once make the pair; one chosen alone is offered its partner by the
// side letter, else a second dialog asks for the right one.
void MainWindow::OpenChosenPair() {
    const std::string start = RegReadString("OpenFolder");
    const std::optional<OpenChoice> left = AskPairFiles(this, start, false);
    if (!left || left->paths.empty()) return;
    std::vector<std::string> paths = left->paths;
    if (paths.size() == 1) {
        std::string partner;
        std::error_code error;
        const bool offered = PairedName(paths[0], partner) && fs::is_regular_file(partner, error) &&
                             Ask(FormatText(LoadResString(2688).c_str(), FileName(partner).c_str()), LoadResString(2689),
                                 false) == Answer::Yes;
        if (offered) {
            paths.push_back(partner);
        } else {
            setWindowTitle(QString::fromStdString(FormatText(LoadResString(2685).c_str(), FileName(paths[0]).c_str())));
            const std::optional<OpenChoice> right = AskPairFiles(this, FileDirectory(paths[0]), true);
            if (!right || right->paths.empty()) return Recompose(true);
            paths.push_back(right->paths[0]);
        }
    }
    if (left->swap) swapWhenOpen_ = true;
    OpenFiles(paths, kOpenTypeAsk);
}

bool MainWindow::RunOpenCommand(int id) {
    switch (id) {
    case kOpenStereo: {
        const std::optional<OpenChoice> choice =
            AskStereoFile(this, shownFiles_.empty() ? std::string() : shownFiles_.back(), openType_);
        if (!choice || choice->paths.empty()) return true;
        swapWhenOpen_ = choice->swap;
        OpenFiles({choice->paths[0]}, choice->openType);
        return true;
    }
    case kOpenSingle:
        if (const std::optional<std::string> path =
                AskSingleFile(this, shownFiles_.empty() ? std::string() : shownFiles_.back()))
            OpenFiles({*path}, kOpenTypeSingle);
        return true;
    case kOpenPair: OpenChosenPair(); return true;
    case kOpenStored: {
        const std::string left = RegReadString("Lopen"), right = RegReadString("Ropen");
        if (!left.empty() && !right.empty()) OpenFiles({left, right}, kOpenTypeAsk);
        return true;
    }
    case kNext: Walk(+1, false); return true;
    case kPrevious: Walk(-1, false); return true;
    case kOneView: Walk(+1, true); return true;
    case kSlideShow:
        slideShow_ = !slideShow_ && !shownFiles_.empty();
        if (slideShow_ && !controller_.MayClose()) slideShow_ = false;
        if (slideShow_) slideTimer_.start(std::clamp(RegReadInt("SlideTime", 30), 1, 3600) * 100);
        else slideTimer_.stop();
        Recompose(true);
        return true;
    case kWatch:
        if (watcher_) {
            delete watcher_;
            watcher_ = nullptr;
            watchSettle_.stop();
        } else {
            WatchFolder();
        }
        return true;
    case kClearRecent:
        if (Ask(LoadResString(2790), LoadResString(2689), false) == Answer::Yes) {
            recent_ = RecentList();
            WriteRecentList(recent_);
            BuildPresentation();
        }
        return true;
    default:
        if (id >= kFirstRecent && id <= kLastRecent) {
            OpenRecent(id - kFirstRecent);
            return true;
        }
        return false;
    }
}

bool MainWindow::WindowEnabled(int id) const {
    switch (id) {
    case kOpenStereo:
    case kOpenSingle:
    case kOpenPair:
    case kOpenStored:
    case 2056: return true;
    case kNext:
    case kPrevious:
    case kSlideShow:
    case kWatch:
    case 4226:
    case 4227:
    case 4228: return !shownFiles_.empty();
    case kOneView: return shownFiles_.size() == 2;
    case kClearRecent: return !recent_[0].Empty();
    case 2055:
    case 2073: return bool(doc_.left.image);
    case 2078: return !doc_.left.source.path.empty();
    default: return id >= kFirstRecent && id <= kLastRecent;
    }
}

bool MainWindow::WindowChecked(int id) const {
    return (id == kSlideShow && slideShow_) || (id == kWatch && watcher_);
}

void MainWindow::ShowMessage(const std::string& text, const std::string& caption) {
    lastMessage_ = text;
    if (!answerForTests) QMessageBox::warning(this, QString::fromStdString(caption), QString::fromStdString(text));
}

}  // namespace orv
