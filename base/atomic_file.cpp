/*
 * Replaces a file in a set order: Open makes a hidden temporary file beside the target, Write
 * appends to it, and Commit syncs it and renames it over the target, while Abandon or the
 * destructor deletes it instead. The failed_ latch makes one failed Write refuse every later Write
 * and the Commit.
 */
#include "base/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace orv {

namespace {

// Gives "pics" for "pics/a.jpg", "." for "a.jpg" and "/" for "/a.jpg".
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

AtomicFile::~AtomicFile() { Abandon(); }

bool AtomicFile::Open(const std::string& target, unsigned mode) {
    Abandon();
    target_ = target;
    struct stat st {};
    if (stat(target.c_str(), &st) == 0) {
        // A read-only file stays read-only: replacing it through a rename would go around that. A
        // file with no write bits at all is refused even to the superuser, who passes access().
        if (!S_ISREG(st.st_mode) || (st.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0) return false;
        // Keeps the existing file's permission bits, special bits included, for the replacement.
        mode = st.st_mode & 07777;
    } else {
        // The umask can only be read by setting it, so it is put straight back.
        const mode_t mask = umask(0);
        umask(mask);
        mode &= ~mask;
    }
    const size_t slash = target.rfind('/');
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    // "pics/a.jpg" gives "pics/.a.jpg.XXXXXX", in the same folder, so the rename stays on one
    // filesystem.
    std::string pattern = FolderOf(target) + "/." + name + ".XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    fd_ = mkostemp(buffer.data(), O_CLOEXEC);
    if (fd_ < 0) return false;
    temp_ = buffer.data();
    // mkostemp creates the file for its owner only, so the chosen mode is set here.
    if (fchmod(fd_, mode) != 0) {
        Abandon();
        return false;
    }
    failed_ = false;
    return true;
}

bool AtomicFile::Write(const void* data, size_t size) {
    if (fd_ < 0 || failed_) return false;
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = write(fd_, p, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            failed_ = true;
            return false;
        }
        p += n;
        size -= size_t(n);
    }
    return true;
}

bool AtomicFile::Commit() {
    if (fd_ < 0 || failed_) {
        Abandon();
        return false;
    }
    // Filesystems that cannot sync (EINVAL) still get the rename.
    const bool synced = fsync(fd_) == 0 || errno == EINVAL;
    const bool closed = close(fd_) == 0;
    fd_ = -1;
    if (!synced || !closed || rename(temp_.c_str(), target_.c_str()) != 0) {
        // Only the temporary file is removed; the target stays as it was.
        unlink(temp_.c_str());
        temp_.clear();
        return false;
    }
    temp_.clear();
    // Syncs the folder so that the rename itself lasts; a failure here still counts as committed.
    const int dir = open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        fsync(dir);
        close(dir);
    }
    return true;
}

void AtomicFile::Abandon() {
    if (fd_ >= 0) {
        close(fd_);
        fd_ = -1;
    }
    if (!temp_.empty()) {
        unlink(temp_.c_str());
        temp_.clear();
    }
}

}  // namespace orv
