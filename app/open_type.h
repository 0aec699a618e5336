// The pending open type: how the next file opened is read. 0 to 8 are the stereo layouts of the open
// dialog's format buttons (button id - 2981), 9 a single image; the program's own values beside them
// are 10 (ask, or a pair from two files), 20 (what single-image mode passes) and 25 (the recent list's
// mark for a single image). The recent list and the settings store these numbers.
#pragma once

#include <optional>

#include "stereo/stereo_load.h"

namespace orv {

constexpr int kOpenTypeSingle = 9;
constexpr int kOpenTypeAsk = 10;
constexpr int kOpenTypeSingleMode = 20;
constexpr int kOpenTypeRecentSingle = 25;
constexpr int kFirstFormatButton = 2981;  // "Côte-à-Côte"; 2990 is "Image unique"

// The format button checked for a pending type: its own for 0 to 9, side by side above 9.
int CheckedFormatButton(int openType);
// The pending type a format button sets.
inline int OpenTypeOfButton(int buttonId) { return buttonId - kFirstFormatButton; }

// The layout a file is opened with: 0 to 8 their layout; 9, 20 and 25 a single image; 10 (and any other
// number) what the file says by itself, which is one image for a file that says nothing.
std::optional<StereoFormat> OpenFormat(int openType);

}  // namespace orv
