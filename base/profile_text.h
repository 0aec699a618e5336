// The text of profile files, the program's setting files: "[Section]" lines, each followed by its
// "key=value" lines.
#pragma once

#include <string_view>
#include <vector>

namespace orv {

struct ProfileEntry {
    std::string_view key, value;  // views into the text
};

// The key=value lines of the sections named `section` (in any case), in order, keys and values without
// the blanks around them. Lines starting with ';' or '#' are comments; a byte order mark some editors
// add is skipped; lines end with CR, LF or both.
std::vector<ProfileEntry> ProfileEntries(std::string_view text, std::string_view section);

// `s` without the blanks (space, tab, vertical tab, form feed) at its ends.
std::string_view TrimBlanks(std::string_view s);

// Keys compare without regard to ASCII case, as profile files were read where they were first written.
bool SameProfileKey(std::string_view a, std::string_view b);

}  // namespace orv
