#include "platform/temp_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "platform/settings_store.h"

namespace orv {

namespace {

// Creates a folder for this user only, or accepts an existing one when it is a real folder owned by
// this user; its mode is then set to 0700.
bool PrivateFolder(const std::string& path) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
    return (st.st_mode & 0777) == 0700 || chmod(path.c_str(), 0700) == 0;
}

}  // namespace

int NextTmpDigit(const std::string& stored) {
    const long digit = std::strtol(stored.c_str(), nullptr, 10) + 1;
    return digit < 0 || digit > 5 ? 0 : int(digit);
}

std::optional<std::string> MakeTempFolder() {
    // The digit moves on in one step under the store's lock, so two programs started at once take
    // different folders.
    int digit = 0;
    const auto next = RegUpdateString("TmpFolderNum", [&](const std::string& stored) {
        digit = NextTmpDigit(stored);
        return std::to_string(digit);
    });
    if (!next) digit = NextTmpDigit(RegReadString("TmpFolderNum"));
    std::string base = "/tmp";
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp == '/') base = tmp;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    const std::string mine = base + "/orvelle-" + std::to_string(geteuid());
    const std::string folder = mine + "/orv_tmp" + std::to_string(digit);
    if (!PrivateFolder(mine) || !PrivateFolder(folder)) return std::nullopt;
    return folder + "/";
}

void RemoveTempFolder(const std::string& folder) {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
}

}  // namespace orv
