/*
 * Reads files into memory through POSIX calls. ReadHead is the shared loop for the head and
 * small-file readers; it reads with pread from offset 0, so the descriptor's own position is
 * untouched. ReadWholeFile sizes its buffer from fstat and needs every byte.
 */
#include "base/file_bytes.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

namespace orv {

bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        // The buffer is sized once; if the file shrinks meanwhile, the read ends early and fails.
        bytes.resize(size_t(st.st_size));
        size_t done = 0;
        while (ok && done < bytes.size()) {
            const ssize_t n = read(fd, bytes.data() + done, bytes.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) ok = false;
            else done += size_t(n);
        }
    }
    close(fd);
    return ok;
}

std::vector<uint8_t> ReadHead(int fd, size_t limit) {
    std::vector<uint8_t> head(limit);
    size_t done = 0;
    while (done < head.size()) {
        const ssize_t n = pread(fd, head.data() + done, head.size() - done, off_t(done));
        if (n < 0 && errno == EINTR) continue;
        // End of file or an error ends the read, and the bytes read so far are kept.
        if (n <= 0) break;
        done += size_t(n);
    }
    head.resize(done);
    return head;
}

std::vector<uint8_t> ReadFileHead(const std::string& path, size_t limit) {
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::vector<uint8_t> head = ReadHead(fd, limit);
    close(fd);
    return head;
}

std::optional<std::vector<uint8_t>> ReadSmallFile(const std::string& path, size_t limit, std::string* reason) {
    const auto fail = [&](std::string why) -> std::optional<std::vector<uint8_t>> {
        if (reason) *reason = std::move(why);
        return std::nullopt;
    };
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::string why = errno == ENOENT ? "no such file" : std::strerror(errno);
        // Lower-cases the first letter of the system message to match the other reasons.
        why[0] = char(std::tolower(static_cast<unsigned char>(why[0])));
        return fail(why);
    }
    struct stat st {};
    const bool regular = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    // This reads one byte past the smaller of the size and the limit. With limit 100, a 40-byte
    // file reads at most 41 bytes and gets 40, and a 500-byte file gets 101, one over the limit.
    const size_t wanted = std::min(size_t(std::max<off_t>(st.st_size, 0)), limit) + 1;
    std::vector<uint8_t> bytes = regular ? ReadHead(fd, wanted) : std::vector<uint8_t>();
    close(fd);
    if (!regular) return fail(S_ISDIR(st.st_mode) ? "it is a folder" : "it is not a regular file");
    // Within the limit, fewer bytes than fstat reported means the read stopped early.
    if (bytes.size() <= limit && bytes.size() < size_t(st.st_size)) return fail("it cannot be read to its end");
    return bytes;
}

}  // namespace orv
