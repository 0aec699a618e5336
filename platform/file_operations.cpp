#include "platform/file_operations.h"

#include <QFile>
#include <QString>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "base/atomic_file.h"
#include "base/file_bytes.h"
#include "base/paths.h"

namespace orv {

namespace fs = std::filesystem;

bool MoveToTrash(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.exists()) return false;
    // The user's trash must be there before QtCore looks for it: where it cannot make it, it would put
    // the file into folders named "files" and "info" of the working folder.
    const char* dataHome = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    const fs::path trash = dataHome && *dataHome ? fs::path(dataHome) / "Trash"
                           : home && *home       ? fs::path(home) / ".local/share/Trash"
                                                 : fs::path();
    std::error_code error;
    if (trash.empty() || (!fs::create_directories(trash / "files", error) && error)) return false;
    if (!fs::create_directories(trash / "info", error) && error) return false;
    fs::permissions(trash, fs::perms::owner_all, error);
    return file.moveToTrash();
}

FileCopyResult CopyIntoFolder(const std::string& path, const std::string& folder, bool move, bool replace) {
    std::error_code error;
    const fs::path target = fs::path(folder) / FileName(path);
    if (!fs::is_regular_file(path, error) || !fs::is_directory(folder, error)) return FileCopyResult::Failed;
    if (fs::equivalent(path, target, error)) return FileCopyResult::Failed;  // it is there already
    if (fs::exists(target, error) && !replace) return FileCopyResult::Exists;
    // A move within one disk is a rename; across disks it is a copy, and the original is removed once the
    // copy is whole.
    if (move && std::rename(path.c_str(), target.c_str()) == 0) return FileCopyResult::Done;
    if (move && errno != EXDEV) return FileCopyResult::Failed;
    std::vector<uint8_t> bytes;
    AtomicFile out;
    if (!ReadWholeFile(path, bytes) || !out.Open(target.string()) || !out.Write(bytes.data(), bytes.size()) ||
        !out.Commit())
        return FileCopyResult::Failed;
    const fs::file_time_type time = fs::last_write_time(path, error);
    if (!error) fs::last_write_time(target, time, error);
    if (move && !fs::remove(path, error)) return FileCopyResult::Failed;
    return FileCopyResult::Done;
}

}  // namespace orv
