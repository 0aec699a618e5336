/*
 * Chooses, pairs and divides the inputs of a multi-conversion run. Listing and selection both pass
 * each name through one filter: name length, extension (an explicit list or the fixed one) and
 * being a regular file. Sorting without case fixes the order everything else relies on. Pairing
 * with a right folder builds exact and case-folded look-up tables once, then tries the same name,
 * the side-swapped name and the `by` fallback in turn.
 */
#include "batch/batch_inputs.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <unordered_map>
#include <unordered_set>

#include "base/paths.h"
#include "batch/recipe.h"

namespace orv {

namespace {

namespace fs = std::filesystem;

std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end(), LessIgnoreCase);
    return names;
}

// Lowercases ASCII A to Z only; other bytes, UTF-8 included, are unchanged.
std::string Folded(const std::string& name) {
    std::string out = name;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// An empty list falls back to BatchInputName's fixed extensions. Otherwise the part after the last
// dot is compared without case, so a name without a dot never matches.
bool HasExtension(const std::string& name, const std::vector<std::string>& extensions) {
    if (extensions.empty()) return BatchInputName(name);
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return false;
    const std::string extension = name.substr(dot + 1);
    return std::any_of(extensions.begin(), extensions.end(), [&](const std::string& e) { return EqualsIgnoreCase(extension, e); });
}

// Only FolderInputs asks for a non-empty file; chosen files may be empty. Any filesystem error
// counts as not a file of the kind.
bool FileOfAKindRead(const fs::path& path, const std::string& name, bool nonEmpty, const std::vector<std::string>& extensions) {
    std::error_code ec;
    if (name.size() > kMaxInputNameBytes || !HasExtension(name, extensions) || !fs::is_regular_file(path, ec)) return false;
    if (!nonEmpty) return true;
    const uintmax_t size = fs::file_size(path, ec);
    return !ec && size > 0;
}

}  // namespace

bool BatchInputName(const std::string& name) {
    static constexpr const char* kExtensions[] = {"jps", "das", "bmi", "jpg", "jpeg", "stj",
                                                  "bmp", "tif", "tiff", "gif", "png", "mpo"};
    const size_t dot = name.rfind('.');
    // A dot inside a folder part, as in "a.b/c", is not taken as an extension.
    if (dot == std::string::npos || name.find('/', dot) != std::string::npos) return false;
    const std::string extension = name.substr(dot + 1);
    return std::any_of(std::begin(kExtensions), std::end(kExtensions),
                       [&](const char* e) { return EqualsIgnoreCase(extension, e); });
}

std::vector<std::string> FolderInputs(const std::string& folder, const std::vector<std::string>& extensions) {
    std::vector<std::string> names;
    std::error_code ec;
    // An error opening or advancing the listing ends it; the names found so far are still
    // returned.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (FileOfAKindRead(it->path(), name, true, extensions)) names.push_back(name);
    }
    // Sorting comes before the cut, so the 5000 kept are the first ones in sorted order.
    names = Sorted(std::move(names));
    if (names.size() > kMaxBatchInputs) names.resize(kMaxBatchInputs);
    return names;
}

std::vector<std::string> SelectedInputs(const std::string& folder, const std::vector<std::string>& names,
                                        const std::vector<std::string>& extensions) {
    std::vector<std::string> kept;
    for (const std::string& chosen : names) {
        // Repeated names are kept, each in its place.
        const std::string name = FileName(chosen);
        if (FileOfAKindRead(fs::path(folder) / name, name, false, extensions)) kept.push_back(name);
    }
    return kept;
}

std::vector<InputPair> PairTwoByTwo(const std::vector<std::string>& names) {
    const std::vector<std::string> sorted = Sorted(names);
    std::vector<InputPair> pairs;
    // Example: ["b", "A", "c"] sorts to A, b, c and gives (A, b) and (c, "").
    for (size_t i = 0; i < sorted.size(); i += 2)
        pairs.push_back({sorted[i], i + 1 < sorted.size() ? sorted[i + 1] : std::string()});
    return pairs;
}

std::vector<InputPair> PairWithRightFolder(const std::vector<std::string>& leftNames,
                                           const std::vector<std::string>& rightNames, PairBy by) {
    const std::vector<std::string> lefts = Sorted(leftNames);
    const std::vector<std::string> rights = Sorted(rightNames);
    // One look-up table of the right folder instead of a file test per candidate name. Names compare
    // without case, an exact match first.
    const std::unordered_set<std::string> exact(rights.begin(), rights.end());
    std::unordered_map<std::string, std::string> byFoldedName;
    // emplace keeps the first name for each folded key, so of two right names differing only in
    // case, the one earlier in sorted order is found.
    for (const std::string& r : rights) byFoldedName.emplace(Folded(r), r);  // the first in sorted order
    const auto find = [&](const std::string& name) -> std::string {
        if (exact.count(name)) return name;
        const auto it = byFoldedName.find(Folded(name));
        return it == byFoldedName.end() ? std::string() : it->second;
    };

    std::vector<InputPair> pairs;
    for (size_t i = 0; i < lefts.size(); ++i) {
        std::string right = find(lefts[i]);
        std::string swapped;
        // The side-swapped name is tried only when PairedName produces one.
        if (right.empty() && PairedName(lefts[i], swapped)) right = find(swapped);
        // By position, left i takes sorted right i. With 3 left and 2 right files, an unmatched
        // third left file stays unpaired.
        if (right.empty() && by == PairBy::Position && i < rights.size()) right = rights[i];
        // By name, every unmatched left file takes the first right file, so several pairs can
        // share one.
        if (right.empty() && by == PairBy::Name && !rights.empty()) right = rights.front();
        pairs.push_back({lefts[i], right});
    }
    return pairs;
}

// Example with 7 inputs: normally the first process takes [0, 3) and the second [3, 7). With
// separate files and no right folder, 2 * (7 / 2 / 2) = 2 gives [0, 2) and [2, 7), so the pair (0,
// 1) stays whole.
InputRange MultiLotRange(size_t count, int inputFileType, bool rightFolder, bool secondProcess) {
    size_t first = count / 2;
    if (inputFileType == kInputSeparateFiles && !rightFolder) first = 2 * (count / 2 / 2);
    return secondProcess ? InputRange{first, count} : InputRange{0, first};
}

}  // namespace orv
