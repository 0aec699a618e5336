/*
 * Builds a map of the program's numbered texts from the built-in tab-separated table on first use
 * and serves look-ups from it. Each line gives a number before the first tab and the text after
 * it; blank lines, lines starting with '#' and lines without a tab are skipped. FormatText
 * measures the result before writing it into a std::string. AppendFixed6 writes through to_chars,
 * which does not depend on the locale.
 */
#include "base/strings.h"

#include <charconv>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <unordered_map>

#include "base/prompt.h"

namespace orv {

// Generated at build time from resources/strings.tsv.
extern const char kStringTableText[];

namespace {

// A backslash followed by t, n or r gives a tab, newline or carriage return; any other escaped
// character stands for itself, so two backslashes give one. A lone backslash at the end is kept.
std::string Unescape(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\\' && i + 1 < s.size()) {
            const char c = s[++i];
            out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
        } else {
            out += s[i];
        }
    }
    return out;
}

const std::unordered_map<int, std::string>& Table() {
    // A function-local static, parsed once even with concurrent first callers; every later call
    // shares the same map.
    static const std::unordered_map<int, std::string> table = [] {
        std::unordered_map<int, std::string> t;
        std::string_view text(kStringTableText);
        while (!text.empty()) {
            const size_t end = text.find('\n');
            std::string_view line = text.substr(0, end);
            text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
            if (line.empty() || line[0] == '#') continue;
            const size_t tab = line.find('\t');
            if (tab == std::string_view::npos) continue;
            // atoi gives 0 for a number that does not parse, and emplace keeps the first text of a
            // repeated number.
            const int id = std::atoi(std::string(line.substr(0, tab)).c_str());
            t.emplace(id, Unescape(line.substr(tab + 1)));
        }
        return t;
    }();
    return table;
}

}  // namespace

std::string LoadResString(int id) {
    const auto& table = Table();
    const auto it = table.find(id);
    return it == table.end() ? std::string() : it->second;
}

std::string FormatText(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    va_copy(copy, args);
    // Measures with a null buffer first; the copy is needed because a va_list read once cannot be
    // read again. A zero or negative length (empty result or encoding error) returns an empty
    // string.
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string out;
    if (n > 0) {
        out.resize(size_t(n));
        // Passing n + 1 lets vsnprintf write its terminating NUL into the slot std::string keeps
        // past its last character.
        std::vsnprintf(out.data(), size_t(n) + 1, format, args);
    }
    va_end(args);
    return out;
}

void Warn(Prompt* prompt, const std::string& caption, int text) {
    if (prompt) prompt->Warning(caption, LoadResString(text));
}

void AppendFixed6(std::string& out, double v) {
    char buffer[400];  // the longest double in fixed notation with six decimals fits
    // On a conversion error nothing is appended.
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, v, std::chars_format::fixed, 6);
    if (r.ec == std::errc()) out.append(buffer, r.ptr);
}

}  // namespace orv
