/*
 * Scans profile text in one pass, switching collection on and off at section headers. It gathers
 * the wanted section's key=value pairs as views into the caller's text, so that text must outlive
 * the result.
 */
#include "base/profile_text.h"

#include <algorithm>

namespace orv {

std::string_view TrimBlanks(std::string_view s) {
    constexpr std::string_view blanks = " \t\v\f";
    const size_t first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

bool SameProfileKey(std::string_view a, std::string_view b) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

std::vector<ProfileEntry> ProfileEntries(std::string_view text, std::string_view section) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::vector<ProfileEntry> entries;
    bool inSection = false;
    while (!text.empty()) {
        const size_t end = std::min(text.find_first_of("\r\n"), text.size());
        const std::string_view line = TrimBlanks(text.substr(0, end));
        // Steps past one break character: a CRLF leaves an empty line, which is skipped, and a
        // last line without a break ends the loop.
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            const size_t close = line.find(']');
            // A header without "]", or with another name, turns collection off until the next
            // header; a repeated section name turns it on again.
            inSection = close != std::string_view::npos && SameProfileKey(TrimBlanks(line.substr(1, close - 1)), section);
            continue;
        }
        const size_t equals = line.find('=');
        // The split is at the first "=", so "k = a=b" gives the value "a=b"; lines without "=" are
        // dropped.
        if (inSection && equals != std::string_view::npos)
            entries.push_back({TrimBlanks(line.substr(0, equals)), TrimBlanks(line.substr(equals + 1))});
    }
    return entries;
}

}  // namespace orv
