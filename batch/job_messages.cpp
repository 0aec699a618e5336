/*
 * Builds the plain-English reasons a job gives for a failed read or write by checking the path
 * with stat and access and, for reads, matching the file's first bytes against known image
 * signatures. SameFile compares device and inode, so two names of one file match; it is false when
 * either path cannot be stat'ed.
 */
#include "batch/job_messages.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

#include "formats/jpeg/jpeg_segments.h"
#include "base/file_bytes.h"
#include "base/paths.h"

namespace orv {

namespace {

// The system's text for an error, starting in lower case to follow "cannot read X: ".
std::string SystemReason(int error) {
    // Only a leading capital followed by a non-capital is lowered, so "Permission denied" becomes
    // "permission denied" while a word opening with two capitals keeps its case.
    std::string text = std::strerror(error);
    if (!text.empty() && text[0] >= 'A' && text[0] <= 'Z' && !(text.size() > 1 && text[1] >= 'A' && text[1] <= 'Z'))
        text[0] = char(text[0] - 'A' + 'a');
    return text;
}

bool StartsWith(const std::vector<uint8_t>& head, std::initializer_list<uint8_t> signature) {
    // A head shorter than the signature never matches, so a file of a byte or two has no kind.
    if (head.size() < signature.size()) return false;
    size_t i = 0;
    for (const uint8_t b : signature)
        if (head[i++] != b) return false;
    return true;
}

// The kind a file's first bytes announce, or null.
const char* KindOf(const std::vector<uint8_t>& head) {
    if (StartsWith(head, {0xFF, 0xD8, 0xFF})) return "JPEG";
    if (StartsWith(head, {0x89, 'P', 'N', 'G'})) return "PNG";
    if (StartsWith(head, {'G', 'I', 'F', '8'})) return "GIF";
    if (StartsWith(head, {'B', 'M'})) return "BMP";
    if (StartsWith(head, {'I', 'I', 42, 0}) || StartsWith(head, {'M', 'M', 0, 42})) return "TIFF";
    if (StartsWith(head, {0xFF, 0x4F, 0xFF, 0x51}) || StartsWith(head, {0, 0, 0, 0x0C, 'j', 'P'})) return "JPEG 2000";
    return nullptr;
}

}  // namespace

std::string ReadFailureReason(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return errno == ENOENT ? "no such file" : SystemReason(errno);
    if (S_ISDIR(st.st_mode)) return "it is a folder, not an image file";
    if (!S_ISREG(st.st_mode)) return "it is not a regular file";
    if (st.st_size == 0) return "the file is empty";
    if (access(path.c_str(), R_OK) != 0) return SystemReason(errno);
    std::vector<uint8_t> bytes;
    // A failed read that leaves errno at 0 is reported with the text for EIO.
    if (!ReadWholeFile(path, bytes)) return SystemReason(errno ? errno : EIO);
    const char* kind = KindOf(bytes);
    if (!kind) return "not an image this program reads (JPEG, JPEG 2000, BMP, TIFF, GIF, PNG, TGA, MPO, DAS)";
    // Only a JPEG is walked segment by segment to tell a truncated file from damaged data; every
    // other known kind gets the general message below.
    if (std::strcmp(kind, "JPEG") == 0 &&
        JpegWalkSegments(bytes.data(), bytes.size(), JpegWalkStop::AtEndOfImage).end == JpegWalkEnd::Truncated)
        return "the JPEG data end early: the file is truncated";
    return std::string("its ") + kind + " data are damaged or truncated";
}

std::string WriteFailureReason(const std::string& path, int error) {
    const std::string directory = FileDirectory(path);
    // A bare file name has no directory part, so the current folder is the one checked.
    const std::string folder = directory.empty() ? "." : directory;
    struct stat st {};
    if (stat(folder.c_str(), &st) != 0)
        return "the folder " + folder + (errno == ENOENT ? " does not exist" : ": " + SystemReason(errno));
    if (!S_ISDIR(st.st_mode)) return folder + " is not a folder";
    // The folder is checked first, then whether the target itself is a folder, then write
    // permission; the caller's errno is used only when none of these explains the failure.
    if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return "it is a folder";
    if (access(folder.c_str(), W_OK) != 0) return "the folder " + folder + ": " + SystemReason(errno);
    if (error != 0) return SystemReason(error);
    return "the file could not be written";
}

bool SameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace orv
