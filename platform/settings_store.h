// The settings store: named string values and a few binary records, kept in one text file in the
// user's config folder ($XDG_CONFIG_HOME/Kestrel/orvelle.conf). Every call reads the file again and
// every write replaces it atomically, so two running copies of the program (a batch job and the
// desktop) see each other's values. Names compare without regard to case.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace orv {

// The file in use: the one set by SetSettingsFile, else $ORVELLE_SETTINGS, else the config folder's.
std::string SettingsFilePath();
// Points the store at another file (the --settings option, tests); an empty path restores the default.
void SetSettingsFile(const std::string& path);

// A value reads as at most 255 bytes; an absent value, or one that does not fit, reads as "".
std::string RegReadString(const std::string& name);
// Stores the text; false when the file could not be written (callers ignore it, as the old value
// stays in force).
bool RegWriteString(const std::string& name, const std::string& text);

// Replaces a text value by what `change` makes of it (the old value, "" when absent), in one step
// under the store's lock: two programs updating it at once each see the other's value. The new value,
// or nothing when the file could not be written.
std::optional<std::string> RegUpdateString(const std::string& name,
                                           const std::function<std::string(const std::string&)>& change);

// The 60-byte binary records (font descriptions).
using SettingsBlock = std::array<uint8_t, 60>;
std::optional<SettingsBlock> RegReadBlock(const std::string& name);
bool RegWriteBlock(const std::string& name, const SettingsBlock& block);

// Decimal reading of a stored value as the program's readers do it: text that is not a number reads
// as 0, an empty value as `fallback`.
int RegReadInt(const std::string& name, int fallback);

// Every text value of the store, read from the file once: what a conversion or a batch reads while it
// runs, copied when it starts, so that no worker reads the file again or sees it change underfoot.
// Reads give what RegReadString and RegReadInt would have given at the time it was taken.
class SettingsSnapshot {
public:
    std::string String(const std::string& name) const;
    int Int(const std::string& name, int fallback) const;
    // Changes a value of this copy only (a command-line option, a test).
    void Set(const std::string& name, const std::string& text);

private:
    friend SettingsSnapshot LoadAppSettings();
    std::map<std::string, std::string> values_;  // by the lower-case name
};

SettingsSnapshot LoadAppSettings();

}  // namespace orv
