// Reading numbers from stored text as the program's readers always have: leniently, never failing.
#pragma once

#include <cstdint>
#include <string_view>

namespace orv {

// Leading spaces (not tabs, which separate list entries), an optional sign, the digits up to the
// first other character; no digits read as 0, values beyond 32 bits are held at the limit.
int32_t ParseDecimal(std::string_view text);

}  // namespace orv
