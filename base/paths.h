// Path helpers. Paths are UTF-8 with "/" separators; every byte of a multi-byte character is 0x80 or
// more, so a plain byte scan never takes part of one for a "/" or a ".".
#pragma once

#include <string>
#include <string_view>

namespace orv {

// The text after the last dot of the file name; the whole file name when it has no dot.
std::string FileExtension(const std::string& path);

// The path without the extension of its file name: a dot in a folder name, or the first character of
// a hidden file's name, starts no extension.
std::string PathWithoutExtension(const std::string& path);

// The path up to and including its last "/"; empty when there is none.
std::string FileDirectory(const std::string& path);
// The file name: the path after its last "/".
std::string FileName(const std::string& path);

// Rewrites `path` to the name of the other image of a left/right pair: when the name ends in a dot
// and an extension of one to three characters, and the character before that dot is l/L (r/R), it
// becomes r/R (l/L) and the result is 1 (2): the input was the left (right) image. Otherwise the path
// stays as it is and the result is 0.
int PartnerName(std::string& path);

// The partner of a file chosen alone in the open dialog: the copy of `source` whose file name has its
// character before the last dot exchanged, L with R and l with r, when that dot is neither the name's
// first nor its last character. 1 when it was exchanged, else 0 (and `destination` is the source).
// Unlike PartnerName, any extension length counts ("a_l.jpeg" pairs with "a_r.jpeg").
int PairedName(const std::string& source, std::string& destination);

// Case-insensitive comparison of ASCII letters, as extensions and pair names are compared.
bool EqualsIgnoreCase(const std::string& a, const std::string& b);
// Names a user types for a choice ("side-by-side", "SideBySide", "side_by_side"): ASCII letters
// compared without case, hyphens, underscores and spaces left out.
bool SameName(std::string_view a, std::string_view b);
// a sorts before b, ignoring the case of ASCII letters (bytes as a tie-break).
bool LessIgnoreCase(const std::string& a, const std::string& b);

}  // namespace orv
