// The run's temporary folder "orv_tmp0" .. "orv_tmp5": the digit rotates over runs through the setting
// "TmpFolderNum", so a run that crashed leaves its files for a few runs only.
#pragma once

#include <optional>
#include <string>

namespace orv {

// The digit that follows the stored one: stored + 1, wrapped to 0 below 0 or above 5; text that is
// not a number counts as 0.
int NextTmpDigit(const std::string& stored);

// Rotates the digit in the settings store and creates the folder (reusing an existing one) inside a
// folder of this user's own under the system temporary folder ($TMPDIR, else /tmp), both readable by
// this user only. Returns the folder's path with a trailing "/", or nothing when it cannot be made
// safely (a link, or a folder owned by someone else, in its place).
std::optional<std::string> MakeTempFolder();

// Deletes the folder and everything in it (only below that folder; links are removed, not followed).
void RemoveTempFolder(const std::string& folder);

}  // namespace orv
