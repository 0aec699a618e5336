/*
 * String helpers over "/" paths that never touch the filesystem. They split off the folder, the
 * name and the extension, swap the l/r letter of pair names, and compare with ASCII-only case
 * folding.
 */
#include "base/paths.h"

#include <algorithm>

namespace orv {

namespace {
char Fold(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }
}  // namespace

std::string FileExtension(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    // "a/b.tar.gz" gives "gz"; "a/README" gives "README".
    return dot == std::string::npos ? name : name.substr(dot + 1);
}

std::string PathWithoutExtension(const std::string& path) {
    const size_t slash = path.rfind('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = path.rfind('.');
    // The dot must come after the first character of the name, so ".bashrc" and "v1.2/file" stay
    // whole.
    return dot != std::string::npos && dot > start ? path.substr(0, dot) : path;
}

std::string FileDirectory(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string FileName(const std::string& path) { return path.substr(FileDirectory(path).size()); }

bool SameName(std::string_view a, std::string_view b) {
    const auto skip = [](char c) { return c == '-' || c == '_' || c == ' '; };
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    size_t i = 0, j = 0;
    while (true) {
        while (i < a.size() && skip(a[i])) ++i;
        while (j < b.size() && skip(b[j])) ++j;
        // Equal only when both run out together: "Side-By_Side" matches "sidebyside", but "side"
        // does not.
        if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
        if (lower(a[i++]) != lower(b[j++])) return false;
    }
}

int PartnerName(std::string& path) {
    const size_t n = path.size();
    // A dot among the last four characters, with a character before it inside the file name.
    for (size_t back = 2; back <= 4 && back <= n; ++back) {
        const size_t dot = n - back;
        // A "/" this close to the end leaves no room for a side letter and an extension.
        if (path[dot] == '/') return 0;
        if (path[dot] != '.') continue;
        if (dot == 0 || path[dot - 1] == '/') return 0;
        char& side = path[dot - 1];
        switch (side) {
        case 'l': side = 'r'; return 1;
        case 'L': side = 'R'; return 1;
        case 'r': side = 'l'; return 2;
        case 'R': side = 'L'; return 2;
        default: return 0;
        }
    }
    return 0;
}

int PairedName(const std::string& source, std::string& destination) {
    destination = source;
    const size_t nameStart = source.rfind('/') == std::string::npos ? 0 : source.rfind('/') + 1;
    const size_t dot = source.rfind('.');
    // There is no partner when the name has no dot, when its only dot is the leading dot of a
    // hidden name, or when it ends in a dot.
    if (dot == std::string::npos || dot < nameStart || dot == nameStart || dot + 1 == source.size()) return 0;
    char& side = destination[dot - 1];
    switch (side) {
    case 'L': side = 'R'; return 1;
    case 'R': side = 'L'; return 1;
    case 'l': side = 'r'; return 1;
    case 'r': side = 'l'; return 1;
    default: return 0;
    }
}

bool EqualsIgnoreCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return Fold(x) == Fold(y); });
}

bool LessIgnoreCase(const std::string& a, const std::string& b) {
    // Folded bytes compare unsigned, so the bytes of UTF-8 characters sort after ASCII.
    const bool less = std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                                   [](char x, char y) { return (unsigned char)Fold(x) < (unsigned char)Fold(y); });
    if (less) return true;
    const bool greater = std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(),
                                                      [](char x, char y) { return (unsigned char)Fold(x) < (unsigned char)Fold(y); });
    // Names that are equal apart from case still need an order, and byte order puts "A" before
    // "a".
    return !greater && a < b;
}

}  // namespace orv
