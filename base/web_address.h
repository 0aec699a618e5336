// Web addresses given where a file name is expected: telling one from a path, and the safe name of the
// file a download of it is saved under.
#pragma once

#include <string>

namespace orv {

// True for an address starting with "http://" or "https://" (the scheme in any case) and naming more.
bool IsWebAddress(const std::string& text);

// The file name for what `url` downloads: the last segment of its path (query and fragment dropped),
// percent-decoded, with "/", "\", NUL and control characters replaced by "_" and leading dots removed,
// cut to 200 bytes on a character boundary keeping the extension. "TMP.URL" when nothing is left.
// The result never names a folder, a parent or a hidden file.
std::string SafeDownloadName(const std::string& url);

}  // namespace orv
