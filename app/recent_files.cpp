/*
 * Reads and writes the five recent entries as paired path values plus one comma-separated list of
 * types, and updates the list when a file or a pair is opened.
 */
#include "app/recent_files.h"

#include <algorithm>
#include <cstdlib>

#include "base/decimal.h"
#include "base/paths.h"
#include "platform/settings_store.h"

namespace orv {

RecentList ReadRecentList() {
    RecentList list;
    const std::string types = RegReadString("FileTypeHistory");
    size_t at = 0;
    for (size_t k = 0; k < list.size(); ++k) {
        list[k].left = RegReadString("FileHistory" + std::to_string(2 * k));
        list[k].right = RegReadString("FileHistory" + std::to_string(2 * k + 1));
        const size_t comma = std::min(types.find(',', at), types.size());
        // Once the type text runs out, the remaining entries read type 0.
        list[k].openType = at < types.size() ? ParseDecimal(types.substr(at, comma - at)) : 0;
        at = comma + 1;
    }
    return list;
}

void WriteRecentList(const RecentList& list) {
    std::string types;
    for (size_t k = 0; k < list.size(); ++k) {
        RegWriteString("FileHistory" + std::to_string(2 * k), list[k].left);
        RegWriteString("FileHistory" + std::to_string(2 * k + 1), list[k].right);
        types += std::to_string(list[k].openType) + ",";
    }
    RegWriteString("FileTypeHistory", types);
}

void AddRecent(RecentList& list, const RecentEntry& entry) {
    for (RecentEntry& e : list) {
        // Empty slots never match, so an entry whose paths match none in the list goes to the
        // front.
        if (!e.Empty() && e.left == entry.left && e.right == entry.right) {
            e.openType = entry.openType;
            return;
        }
    }
    // Moves every entry one place down, which drops the last one, before the new entry takes slot
    // 0.
    std::move_backward(list.begin(), list.end() - 1, list.end());
    list[0] = entry;
}

std::string RecentLabel(const RecentEntry& entry) {
    // Only the right file's name is shown, not its full path.
    return entry.right.empty() ? entry.left : entry.left + "/" + FileName(entry.right);
}

}  // namespace orv
