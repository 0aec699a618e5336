/*
 * Keeps named values in one text file, one escaped line per value, and reads the whole file into a
 * map keyed by lower-case name on every access. Each write goes through Update: it takes an
 * exclusive flock on a companion ".lock" file, rereads the file, changes one entry and rewrites
 * the whole file through AtomicFile. Reads do not take that lock. The path is looked up on every
 * call, so SetSettingsFile applies to the next read or write. SettingsSnapshot holds the text
 * values under the same lower-case keys, filtered as RegReadString filters them.
 */
#include "platform/settings_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>

#include "base/atomic_file.h"
#include "base/decimal.h"

namespace orv {

namespace {

// Longer text reads as empty in RegReadString, in RegUpdateString's old value and in
// LoadAppSettings.
constexpr size_t kMaxStringRead = 255;

std::mutex gPathMutex;
// Empty means no override. Both the reader and the writer hold gPathMutex.
std::string gPathOverride;

struct Value {
    char type = 's';  // 's' text, 'b' binary
    std::string name;  // as first written
    std::string data;  // raw bytes
};

// Folds ASCII letters only, so other bytes, UTF-8 included, still compare case-sensitively.
std::string Lower(const std::string& s) {
    std::string out = s;
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return out;
}

// Keeps each field on one line with no raw tab. A backslash doubles so that Unescape can tell it
// apart from an escaped tab, newline or return.
std::string Escape(const std::string& s) {
    std::string out;
    for (const char c : s) {
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += c;
        }
    }
    return out;
}

std::string Unescape(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // A lone trailing backslash is kept. Any other escaped character, even an unknown one,
        // yields just that character.
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        const char c = s[++i];
        out += c == 't' ? '\t' : c == 'n' ? '\n' : c == 'r' ? '\r' : c;
    }
    return out;
}

// Writes two lower-case digits per byte; FromHex accepts either case.
std::string ToHex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (const unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::optional<std::string> FromHex(const std::string& hex) {
    // An odd length or any non-hex digit rejects the whole value, and ReadAll then drops that
    // line.
    if (hex.size() % 2) return std::nullopt;
    auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    std::string out;
    for (size_t i = 0; i < hex.size(); i += 2) {
        const int hi = nibble(hex[i]), lo = nibble(hex[i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        out += char(hi << 4 | lo);
    }
    return out;
}

using ValueMap = std::map<std::string, Value>;  // keyed by the lower-case name

// Lines "name TAB type TAB value"; anything else is skipped, so a damaged line costs one value only.
ValueMap ReadAll(const std::string& path) {
    ValueMap values;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const size_t t1 = line.find('\t');
        // The type must be one character between two tabs. Requiring t1 + 2 < size also keeps
        // line[t1 + 1] and substr(t1 + 3) in range; an empty value is allowed.
        if (t1 == std::string::npos || t1 + 2 >= line.size() || line[t1 + 2] != '\t') continue;
        Value v;
        v.name = Unescape(line.substr(0, t1));
        v.type = line[t1 + 1];
        const std::string raw = line.substr(t1 + 3);
        if (v.type == 's') {
            v.data = Unescape(raw);
        } else if (v.type == 'b') {
            auto bytes = FromHex(raw);
            if (!bytes) continue;
            v.data = *bytes;
        } else {
            continue;
        }
        // A later line whose name differs only in case replaces the earlier entry, and the later
        // line's spelling is kept.
        values[Lower(v.name)] = std::move(v);
    }
    return values;
}

bool MakeFolders(const std::string& path) {
    // Starting the search at 1 skips the root slash. Only parent folders are made: "/a/b/f.conf"
    // creates /a and /a/b, never f.conf. New folders get 0700, and existing ones are accepted.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

bool WriteAll(const std::string& path, const ValueMap& values) {
    std::ostringstream out;
    out << "# Orvelle settings: name, type (s text, b binary), value\n";
    // The map iterates in lower-case key order, so the file comes out sorted by name whatever
    // order the writes came in.
    for (const auto& [key, v] : values)
        out << Escape(v.name) << '\t' << v.type << '\t' << (v.type == 'b' ? ToHex(v.data) : Escape(v.data)) << '\n';
    const std::string text = out.str();
    AtomicFile file;
    // Commit runs only after Open and Write both succeed.
    return file.Open(path, 0600) && file.Write(text.data(), text.size()) && file.Commit();
}

// Read-modify-write under an exclusive lock on a companion file, so two processes writing at once
// both keep their value. `change` gives the new data from the old (empty when absent).
bool Update(const std::string& name, char type, const std::function<std::string(const std::string&)>& change) {
    const std::string path = SettingsFilePath();
    if (!MakeFolders(path)) return false;
    const int lock = open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0) return false;
    // Reading and writing both happen under this lock, so a second writer rereads the file only
    // after the first has rewritten it.
    flock(lock, LOCK_EX);
    ValueMap values = ReadAll(path);
    // For a new name, operator[] inserts an empty Value, which the empty name detects. An existing
    // entry keeps its stored spelling.
    Value& v = values[Lower(name)];
    if (v.name.empty()) v.name = name;
    // Old data of another type reaches change as empty, and then the type is replaced. For
    // example, writing text under a binary name turns it into a text value.
    v.data = change(v.type == type ? v.data : std::string());
    v.type = type;
    const bool ok = WriteAll(path, values);
    flock(lock, LOCK_UN);
    close(lock);
    return ok;
}

std::optional<Value> Find(const std::string& name) {
    ValueMap values = ReadAll(SettingsFilePath());
    const auto it = values.find(Lower(name));
    if (it == values.end()) return std::nullopt;
    return it->second;
}

}  // namespace

std::string SettingsFilePath() {
    {
        std::lock_guard<std::mutex> lock(gPathMutex);
        // An empty override falls through to the environment and the defaults, which are read
        // after the mutex is released.
        if (!gPathOverride.empty()) return gPathOverride;
    }
    if (const char* env = std::getenv("ORVELLE_SETTINGS"); env && *env) return env;
    std::string base;
    // A relative XDG_CONFIG_HOME is ignored. With no HOME either, the path is relative to the
    // current directory.
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') base = xdg;
    else if (const char* home = std::getenv("HOME"); home && *home) base = std::string(home) + "/.config";
    else base = ".";
    return base + "/Kestrel/orvelle.conf";
}

void SetSettingsFile(const std::string& path) {
    std::lock_guard<std::mutex> lock(gPathMutex);
    gPathOverride = path;
}

std::string RegReadString(const std::string& name) {
    const auto v = Find(name);
    // A binary entry and an over-long entry both read as empty, the same as an absent name.
    if (!v || v->type != 's' || v->data.size() > kMaxStringRead) return {};
    return v->data;
}

std::optional<std::string> RegUpdateString(const std::string& name,
                                           const std::function<std::string(const std::string&)>& change) {
    std::string result;
    const bool ok = Update(name, 's', [&](const std::string& old) {
        // result is set only when Update reaches this callback. A failure before or after it still
        // yields nothing.
        result = change(old.size() > kMaxStringRead ? std::string() : old);
        return result;
    });
    if (!ok) return std::nullopt;
    return result;
}

bool RegWriteString(const std::string& name, const std::string& text) {
    return Update(name, 's', [&](const std::string&) { return text; });
}

std::optional<SettingsBlock> RegReadBlock(const std::string& name) {
    const auto v = Find(name);
    // The stored bytes must match the block size exactly; a record of any other length reads as
    // absent.
    if (!v || v->type != 'b' || v->data.size() != SettingsBlock().size()) return std::nullopt;
    SettingsBlock block;
    std::copy(v->data.begin(), v->data.end(), block.begin());
    return block;
}

bool RegWriteBlock(const std::string& name, const SettingsBlock& block) {
    const std::string data(block.begin(), block.end());
    return Update(name, 'b', [&](const std::string&) { return data; });
}

namespace {

// Only empty text gives the fallback; any other text goes to ParseDecimal.
int ParseInt(const std::string& text, int fallback) { return text.empty() ? fallback : ParseDecimal(text); }

}  // namespace

// An over-long or binary value reads as empty here and so gives the fallback.
int RegReadInt(const std::string& name, int fallback) { return ParseInt(RegReadString(name), fallback); }

std::string SettingsSnapshot::String(const std::string& name) const {
    const auto it = values_.find(Lower(name));
    return it == values_.end() ? std::string() : it->second;
}

int SettingsSnapshot::Int(const std::string& name, int fallback) const { return ParseInt(String(name), fallback); }

// Uses the same lower-case key as LoadAppSettings, so String finds the value under any case of its
// name.
void SettingsSnapshot::Set(const std::string& name, const std::string& text) { values_[Lower(name)] = text; }

SettingsSnapshot LoadAppSettings() {
    SettingsSnapshot snapshot;
    for (auto& [key, v] : ReadAll(SettingsFilePath()))
        if (v.type == 's' && v.data.size() <= kMaxStringRead) snapshot.values_[key] = std::move(v.data);
    return snapshot;
}

}  // namespace orv
