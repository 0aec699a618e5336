// Walking through the images of a folder: the list a walk goes through, the next or previous file or
// pair from what is shown, and the first new file of a folder that changed. Pure functions over file
// names; the folder is read by the caller.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace orv {

// A folder's list holds at most this many images.
constexpr size_t kFolderListLimit = 5000;

// Whether the open dialogs list a file of this name (by its extension, in any case).
bool IsImageName(const std::string& name);

// A folder's images: the first 5000 image names in the order given (the folder's own), then sorted
// ignoring case.
std::vector<std::string> FolderImages(const std::vector<std::string>& names);

// One step of a walk: a single file, or the two files of a pair (left first).
struct FolderEntry {
    std::string left;
    std::string right;  // empty for a single file

    bool operator==(const FolderEntry&) const = default;
};

// The images as a walk goes through them: a name whose partner by the side letter (PairedName) is in
// the list too makes one entry with it, its "l"/"L" name on the left, at the place of the name that
// sorts first; every other name is an entry of its own.
std::vector<FolderEntry> FolderEntries(const std::vector<std::string>& images);

// Where a step leads: the files to open (paths) and their place in the walk, from 1.
struct WalkStep {
    std::string left;
    std::string right;  // empty: one file
    int index = 0;
    int count = 0;

    bool operator==(const WalkStep&) const = default;
};

// The names of a folder's files (regular files only), in the folder's own order.
using FolderReader = std::function<std::vector<std::string>(const std::string& folder)>;
// The folder on disk; nothing when it cannot be read.
std::vector<std::string> ReadFolderNames(const std::string& folder);

// One step from the files shown: `left` alone (one file, perhaps holding a pair), or `left` and `right`
// (a pair of two files; paths). `step` is +1 (next) or -1 (previous) and wraps at either end.
// - One file: the folder's entries, a name pair opening as its pair (in single-image mode, with
//   `pairNames` false, every file alone).
// - Two files of one folder that are a name pair: the entries likewise.
// - Two files of one folder that are not (a pair taken one after the other): the pair after, two
//   files on, or with `oneView` one file on, so that the right image becomes the left one.
// - Two files of two folders: each folder's list moves by one; with `oneView` only the left one.
// A file no longer in its folder counts as the list's first. Nothing when the folder holds no image.
std::optional<WalkStep> StepInFolder(const std::string& left, const std::string& right, int step, bool oneView,
                                     bool pairNames, const FolderReader& readFolder);

// The first name of `now` that `before` does not hold (both sorted as FolderImages sorts them);
// nothing when no name was added.
std::optional<std::string> FirstNewName(const std::vector<std::string>& before, const std::vector<std::string>& now);

}  // namespace orv
