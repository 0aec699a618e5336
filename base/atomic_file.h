// Writing a file that replaces another: the bytes go to a temporary file in the same folder, which is
// flushed to disk and renamed over the target only when everything was written. A failure at any step
// leaves the old file whole and removes the temporary one.
#pragma once

#include <cstddef>
#include <string>

namespace orv {

class AtomicFile {
public:
    AtomicFile() = default;
    ~AtomicFile();  // abandons an uncommitted write
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // Creates the temporary file beside `target`. The new file takes the target's permission bits when
    // the target exists, else `mode` less the umask. False when the folder is not writable or the
    // target exists and is not writable by us.
    bool Open(const std::string& target, unsigned mode = 0666);
    bool Write(const void* data, size_t size);
    // Flushes, renames over the target and syncs the folder. False (and the target untouched) on error.
    bool Commit();
    void Abandon();

private:
    std::string target_;
    std::string temp_;
    int fd_ = -1;
    bool failed_ = false;
};

}  // namespace orv
