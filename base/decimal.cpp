/*
 * Parses stored numbers leniently: "  -42x" gives -42. Digits are capped at 2^32 while they are
 * read, so "99999999999" gives INT32_MAX and its negative gives INT32_MIN.
 */
#include "base/decimal.h"

#include <algorithm>

namespace orv {

int32_t ParseDecimal(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && std::string_view(" \n\r\v\f").find(text[i]) != std::string_view::npos) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    int64_t v = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
        v = std::min<int64_t>(v * 10 + (text[i] - '0'), int64_t(1) << 32);
    if (negative) v = -v;
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

}  // namespace orv
