// Folders private to one run of the program, or to one worker of a batch: made in one step (mkdtemp)
// under the system temporary folder ($TMPDIR, else /tmp), readable by this user only, and removed with
// everything in them when the run or the worker ends. Two programs started at once never share one.
#pragma once

#include <optional>
#include <string>

namespace orv {

class WorkFolder {
public:
    // A new folder named "orvelle-" and six random characters; nothing when none can be made.
    static std::optional<WorkFolder> Create();
    // A new folder of its own inside `parent` (one per batch worker).
    static std::optional<WorkFolder> CreateIn(const std::string& parent);

    WorkFolder(WorkFolder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
    WorkFolder& operator=(WorkFolder&& other) noexcept;
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;
    ~WorkFolder();

    const std::string& Path() const { return path_; }  // without a trailing "/"

private:
    explicit WorkFolder(std::string path) : path_(std::move(path)) {}
    std::string path_;
};

}  // namespace orv
