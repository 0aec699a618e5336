// Alignment value files (.alv): a small text file of "Key=value" lines in a section "[Data]" that keeps
// the alignment of a pair, so that it can be applied again to other pairs taken with the same rig.
//
// The program writes one key per value, each a decimal integer, with CRLF line ends:
//   AlignmentValueFile=1, Rotation_L, Rotation_R, Size1000_L, Size1000_R, Position_H (the negated
//   horizontal offset), N_Position_V (the vertical offset), PerspectiveV_L, PerspectiveV_R,
//   PerspectiveH_L, PerspectiveH_R, FocalLength, PersShift_L, PersShift_R, CanvasHeight,
//   ReversePerspective, Barrel_L, Barrel_R.
// Older files hold instead one key "Easy Adjustment" whose value lists the same seventeen numbers,
// comma-separated, in that order; the program reads such files but never writes them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "align/apply_alignment.h"

namespace orv {

// Everything an alignment file holds: both sides' corrections, the lens and canvas settings of the
// perspective warps, and the pair's offsets.
struct AlignmentValues {
    SideAlignment left, right;
    int focalLength = 35;          // millimetres on a 36 mm-wide frame, 8..300
    int canvasGrowth = 0;          // 0..20
    bool reversePerspective = false;
    int offsetX = 0, offsetY = 0;  // the pair's offsets (files keep Position_H = -offsetX, N_Position_V = offsetY)
};

bool operator==(const AlignmentValues& a, const AlignmentValues& b);

// The bytes of the file that holds `values`.
std::string AlignmentValuesText(const AlignmentValues& values);
// Writes the file; it replaces an older one only once it is whole. False when it cannot be written.
bool SaveAlignmentValues(const std::string& path, const AlignmentValues& values);

// Reads the text of an alignment file. Keys are compared without case, spaces around keys and values
// are ignored, LF and CRLF line ends read alike and other sections are skipped.
//
// With the separate keys, "AlignmentValueFile" must be there and not 0, and a key the file leaves out
// reads as 0. An "Easy Adjustment" key whose value is not "NoData" is used instead of them: a field of
// its list that begins with "*", and any field past the list's end, keeps its value in `current`, or
// reads as 0 when `skipStarFields` is false (as a batch reads such files).
//
// Every number must be a whole decimal number of 32 bits, read the same under any locale; values
// beyond their range are brought to its nearest end (hand-edited files stay usable): rotation,
// perspectives and barrel -900..900, size -1000..1000, perspective shift -100..100, focal length
// 8..300, canvas growth 0..20; ReversePerspective is on for any value but 0.
//
// Nothing, with a one-line reason in *error (when given), for a text that is not an alignment file
// (more than 64 KB, NUL bytes, no "AlignmentValueFile") or holds a value that is not such a number;
// the reason names the key.
std::optional<AlignmentValues> ParseAlignmentValues(std::string_view text, const AlignmentValues& current,
                                                    std::string* error, bool skipStarFields = true);
// The whole number of one key of the "[Data]" section, read as the values are; nothing when the key is
// missing or its value is not such a number (the text of a file up to 64 KB).
std::optional<int> AlignmentFileNumber(std::string_view text, std::string_view key);

// The same for the file at `path`; the reason also tells a file that cannot be read.
std::optional<AlignmentValues> LoadAlignmentValues(const std::string& path, const AlignmentValues& current,
                                                   std::string* error, bool skipStarFields = true);

}  // namespace orv
