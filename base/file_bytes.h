// Reading a whole regular file into memory, for the readers that decode from bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace orv {

// False when the path is not a regular file or cannot be read to its end.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes);

// Up to `limit` bytes from the start of an open file or of a path (fewer when the file is shorter);
// empty when nothing can be read. For the readers that only look at a file's first segments.
std::vector<uint8_t> ReadHead(int fd, size_t limit);
std::vector<uint8_t> ReadFileHead(const std::string& path, size_t limit);

// The bytes of a small file that is read whole, up to limit + 1 of them (so that one more than the limit
// tells a file too large without reading all of it); nothing, with a short reason ("no such file", "it
// is a folder", the system's reason) in *reason, when it cannot be read to its end.
std::optional<std::vector<uint8_t>> ReadSmallFile(const std::string& path, size_t limit, std::string* reason);

}  // namespace orv
