// The five files or pairs opened last, newest first, as the File menu lists them and the settings keep
// them: "FileHistory0" .. "FileHistory9" (entry k's left path in 2k, its right path in 2k + 1) and
// "FileTypeHistory" (the five open types, "%d,%d,%d,%d,%d,").
#pragma once

#include <array>
#include <string>

namespace orv {

struct RecentEntry {
    std::string left;
    std::string right;  // empty for one file
    int openType = 0;   // as stored: 25 marks a single image

    bool Empty() const { return left.empty(); }
    bool operator==(const RecentEntry&) const = default;
};

using RecentList = std::array<RecentEntry, 5>;

RecentList ReadRecentList();
void WriteRecentList(const RecentList& list);

// Adds what was just opened: an entry with the same two paths keeps its place and takes the new type;
// otherwise the entries move down (the oldest is dropped) and it becomes the first.
void AddRecent(RecentList& list, const RecentEntry& entry);

// The menu text: the left path, or the left path, "/" and the right file's name.
std::string RecentLabel(const RecentEntry& entry);

}  // namespace orv
