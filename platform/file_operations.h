// The file commands' work on the files shown: moving them to the desktop's trash, where the user can
// restore them, and copying or moving them into another folder without replacing a file there unasked.
#pragma once

#include <string>

namespace orv {

// Moves the file to the user's trash (the freedesktop trash of its disk). False when it could not.
bool MoveToTrash(const std::string& path);

enum class FileCopyResult { Done, Exists, Failed };

// Copies (or with `move` moves) the file into `folder` under its own name, keeping its modification
// time. A file of that name in the folder is left alone and Exists returned, unless `replace`; a copy
// that fails leaves no part of a file behind.
FileCopyResult CopyIntoFolder(const std::string& path, const std::string& folder, bool move, bool replace);

}  // namespace orv
