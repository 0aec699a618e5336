#include "base/work_folder.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace orv {

namespace {

std::optional<std::string> MakeUnique(std::string parent) {
    while (parent.size() > 1 && parent.back() == '/') parent.pop_back();
    std::string pattern = parent + "/orvelle-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    // mkdtemp makes the folder with mode 0700, or fails: it never takes one that exists.
    if (!mkdtemp(buffer.data())) return std::nullopt;
    return std::string(buffer.data());
}

}  // namespace

std::optional<WorkFolder> WorkFolder::Create() {
    const char* tmp = std::getenv("TMPDIR");
    const std::optional<std::string> path = MakeUnique(tmp && *tmp == '/' ? tmp : "/tmp");
    if (!path) return std::nullopt;
    return WorkFolder(*path);
}

std::optional<WorkFolder> WorkFolder::CreateIn(const std::string& parent) {
    const std::optional<std::string> path = MakeUnique(parent);
    if (!path) return std::nullopt;
    return WorkFolder(*path);
}

WorkFolder& WorkFolder::operator=(WorkFolder&& other) noexcept {
    if (this != &other) {
        WorkFolder old(std::move(path_));
        path_ = std::move(other.path_);
        other.path_.clear();
    }
    return *this;
}

WorkFolder::~WorkFolder() {
    if (path_.empty()) return;
    // remove_all removes links themselves and never follows them out of the folder.
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace orv
