// The inputs of a multi-conversion run: which files it takes, how separate left and right files form
// pairs, and how a run shared by two processes ("Multi lot") divides them.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace orv {

inline constexpr size_t kMaxBatchInputs = 5000;
// Input names are kept without their folder, each at most this long.
inline constexpr size_t kMaxInputNameBytes = 127;

// True when the name ends in an extension a run reads, in any case: .jps .das .bmi .jpg .jpeg .stj
// .bmp .tif .tiff .gif .png .mpo.
bool BatchInputName(const std::string& name);

// The names (without folder) of the non-empty files of `folder` whose extension a run reads, sorted
// without regard to case, at most 5000. The system lists a folder in no fixed order, so the sorted
// order stands in for it: the same folder always gives the same inputs. Names longer than 127 bytes
// are left out. With `extensions` (without their dot, compared without case), the files of those
// extensions in place of the ones a run reads.
std::vector<std::string> FolderInputs(const std::string& folder, const std::vector<std::string>& extensions = {});

// The names chosen in a file dialog, taken in `folder`: only the part after the last "/" counts, and
// a name that is not a file of a kind a run reads (a folder, another extension, missing, longer than
// 127 bytes) is left out. The order is kept.
std::vector<std::string> SelectedInputs(const std::string& folder, const std::vector<std::string>& names,
                                        const std::vector<std::string>& extensions = {});

struct InputPair {
    std::string left;
    std::string right;  // empty: the left file has no partner, and the pair is skipped
    bool operator==(const InputPair&) const = default;
};

// Separate left and right files in one folder: the names, sorted without regard to case, taken two
// by two (the first is the left image, the second the right one); a last name alone has no partner.
std::vector<InputPair> PairTwoByTwo(const std::vector<std::string>& names);

// How a left file finds its right file when no name in the right folder matches: the right file at
// its own place in the sorted lists (a run over all files of a folder), or the first right file (a run
// over chosen files, and jobs, which look for the same name only).
enum class PairBy { Position, Name };

// Left files with their right files from another folder, whose inputs are `rightNames` (as
// FolderInputs gives them). Every left name, sorted without regard to case, takes as its right image
// the right file of the same name; else the one whose name has the side letter before the extension
// exchanged (l and r, L and R: "img1l.jpg" takes "img1r.jpg"); else the one `by` gives. Names compare
// without regard to case, as the files were named on systems that do not tell case apart; an exact
// match comes first.
std::vector<InputPair> PairWithRightFolder(const std::vector<std::string>& leftNames,
                                           const std::vector<std::string>& rightNames, PairBy by);

// The inputs, as indexes [begin, end) of the sorted list, that one process of a two-process run
// converts: the first process the first half (count / 2 of them), the second one the rest. With
// separate files and no right folder each pair is two inputs, and the halves are cut between pairs.
struct InputRange {
    size_t begin = 0;
    size_t end = 0;
    bool operator==(const InputRange&) const = default;
};
InputRange MultiLotRange(size_t count, int inputFileType, bool rightFolder, bool secondProcess);

}  // namespace orv
