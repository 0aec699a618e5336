/*
 * Maps a pending open type to its checked format button and to the layout a file opens with.
 */
#include "app/open_type.h"

namespace orv {

int CheckedFormatButton(int openType) {
    // Negative types and 10, 20 and 25 all check button 2981.
    return kFirstFormatButton + (openType >= 0 && openType <= kOpenTypeSingle ? openType : 0);
}

std::optional<StereoFormat> OpenFormat(int openType) {
    if (openType >= 0 && openType <= 8) return StereoFormat(openType);
    if (openType == kOpenTypeSingle || openType == kOpenTypeSingleMode || openType == kOpenTypeRecentSingle)
        return StereoFormat::Single;
    return std::nullopt;
}

}  // namespace orv
