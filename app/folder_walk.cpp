/*
 * Builds the walk through a folder's images. Names from a FolderReader are filtered by extension,
 * capped and sorted ignoring case, then FolderEntries groups them into pairs by side letter.
 * StepInFolder picks one of four cases: whether a right file is given, whether it sits in the left
 * file's folder, and whether the shown files form an entry. It then moves by the step, wrapping at
 * either end. FirstNewName compares two such sorted lists to find an added file.
 */
#include "app/folder_walk.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "base/paths.h"

namespace orv {

namespace {

// The open dialogs' extensions.
constexpr const char* kImageExtensions[] = {"jps", "das", "bmi", "jpg", "jpeg", "stj", "bmp", "tif",
                                            "tiff", "ios", "gif", "png", "j2k", "jp2", "jpt", "mpo"};

// A modulo that keeps negative indexes in range: index -1 with count 5 gives ((-1 % 5) + 5) % 5 =
// 4. An empty list gives 0 instead of dividing by zero.
int Wrap(int index, int count) { return count ? ((index % count) + count) % count : 0; }

int IndexOf(const std::vector<std::string>& names, const std::string& name) {
    const auto it = std::find(names.begin(), names.end(), name);
    // A name that is not in the list counts as index 0, so a file gone from its folder restarts
    // the walk at the first entry.
    return it == names.end() ? 0 : int(it - names.begin());
}

std::vector<std::string> Images(const FolderReader& read, const std::string& folder) {
    // A path with no folder part is read from "./".
    return FolderImages(read(folder.empty() ? std::string("./") : folder));
}

}  // namespace

bool IsImageName(const std::string& name) {
    // When FileExtension returns the whole name, the name is treated as having no extension and is
    // rejected.
    if (FileExtension(name) == FileName(name)) return false;  // no extension
    const std::string ext = FileExtension(name);
    return std::any_of(std::begin(kImageExtensions), std::end(kImageExtensions),
                       [&](const char* e) { return EqualsIgnoreCase(ext, e); });
}

std::vector<std::string> FolderImages(const std::vector<std::string>& names) {
    std::vector<std::string> images;
    for (const std::string& name : names) {
        // The cap is checked before each name, so at most kFolderListLimit images are kept, taken
        // in folder order before sorting. Later names are dropped even if they would sort earlier.
        if (images.size() == kFolderListLimit) break;
        if (IsImageName(name)) images.push_back(name);
    }
    // This is the same comparator FirstNewName's binary_search relies on.
    std::sort(images.begin(), images.end(), LessIgnoreCase);
    return images;
}

std::vector<FolderEntry> FolderEntries(const std::vector<std::string>& images) {
    std::map<std::string, size_t> place;
    // For a duplicate name, emplace keeps the first index.
    for (size_t i = 0; i < images.size(); ++i) place.emplace(images[i], i);
    std::vector<FolderEntry> entries;
    std::vector<bool> taken(images.size(), false);
    for (size_t i = 0; i < images.size(); ++i) {
        // A name already used as an earlier name's partner makes no entry of its own, so each pair
        // appears once, at the place of the name that sorts first.
        if (taken[i]) continue;
        taken[i] = true;
        std::string partner;
        const auto found = PairedName(images[i], partner) ? place.find(partner) : place.end();
        // The name stands alone when it has no partner name, when its partner is not in the list,
        // or when the partner was already taken.
        if (found == place.end() || taken[found->second]) {
            entries.push_back({images[i], {}});
            continue;
        }
        taken[found->second] = true;
        // The name whose side letter is "l" or "L" is the left image.
        const char side = images[i][images[i].rfind('.') - 1];
        if (side == 'l' || side == 'L') entries.push_back({images[i], partner});
        else entries.push_back({partner, images[i]});
    }
    return entries;
}

std::vector<std::string> ReadFolderNames(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    // Iteration stops at the first error without throwing, so an unreadable folder yields an empty
    // or partial list.
    for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        // An error from the type check only skips that entry.
        if (it->is_regular_file(typeError)) names.push_back(it->path().filename().string());
    }
    return names;
}

std::optional<WalkStep> StepInFolder(const std::string& left, const std::string& right, int step, bool oneView,
                                     bool pairNames, const FolderReader& readFolder) {
    const std::string folder = FileDirectory(left);
    const std::vector<std::string> images = Images(readFolder, folder);
    if (images.empty()) return std::nullopt;
    const std::string leftName = FileName(left), rightName = FileName(right);

    if (!right.empty() && FileDirectory(right) != folder) {
        // Two folders: each list moves by one.
        const std::vector<std::string> rights = Images(readFolder, FileDirectory(right));
        if (rights.empty()) return std::nullopt;
        const int i = Wrap(IndexOf(images, leftName) + step, int(images.size()));
        // With oneView the right list stays where it is and only the left one moves.
        const int j = Wrap(IndexOf(rights, rightName) + (oneView ? 0 : step), int(rights.size()));
        // The place and count reported follow the left folder's list.
        return WalkStep{folder + images[i], FileDirectory(right) + rights[j], i + 1, int(images.size())};
    }

    std::vector<FolderEntry> entries;
    // A right file forces pairing, so that the shown pair can be found as an entry.
    if (pairNames || !right.empty()) entries = FolderEntries(images);
    else for (const std::string& name : images) entries.push_back({name, {}});
    const auto shown = std::find_if(entries.begin(), entries.end(), [&](const FolderEntry& e) {
        // One file matches an entry holding it on either side; two files must match an entry's
        // left and right exactly.
        return right.empty() ? e.left == leftName || e.right == leftName : e.left == leftName && e.right == rightName;
    });
    if (!right.empty() && shown == entries.end()) {
        // A pair taken one after the other: the next two files, or the next one and the one after it.
        const int n = int(images.size());
        // For a left file at index 4 stepping +1, the new pair is 6 and 7. With oneView it is 5
        // and 6, so the old right image becomes the left one.
        const int i = Wrap(IndexOf(images, leftName) + step * (oneView ? 1 : 2), n);
        return WalkStep{folder + images[i], folder + images[Wrap(i + 1, n)], i + 1, n};
    }
    const int n = int(entries.size());
    const int i = Wrap((shown == entries.end() ? 0 : int(shown - entries.begin())) + step, n);
    const FolderEntry& e = entries[i];
    return WalkStep{folder + e.left, e.right.empty() ? std::string() : folder + e.right, i + 1, n};
}

std::optional<std::string> FirstNewName(const std::vector<std::string>& before, const std::vector<std::string>& now) {
    for (const std::string& name : now)
        if (!std::binary_search(before.begin(), before.end(), name, LessIgnoreCase)) return name;
    return std::nullopt;
}

}  // namespace orv
