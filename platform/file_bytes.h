// Reading a whole regular file into memory, for the readers that decode from bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orv {

// False when the path is not a regular file or cannot be read to its end.
bool ReadWholeFile(const std::string& path, std::vector<uint8_t>& bytes);

}  // namespace orv
