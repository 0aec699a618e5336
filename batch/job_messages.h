// What a job tells its user when a file could not be read or written: the reason in plain English,
// so that a script's author knows what to fix.
#pragma once

#include <string>

namespace orv {

// Why `path` could not be read as an image: it is missing, a folder, empty, unreadable, a file of a
// known kind whose data are cut short or damaged, or a file of no kind this program reads.
std::string ReadFailureReason(const std::string& path);

// Why `path` could not be written: the system's reason for the file or its folder. `error` is the
// errno the failed write left (0 when unknown).
std::string WriteFailureReason(const std::string& path, int error);

// True when both paths name one existing file (same device and inode), by whatever names.
bool SameFile(const std::string& a, const std::string& b);

}  // namespace orv
