#include "platform/file_associations.h"

#include <QProcess>
#include <QStandardPaths>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "base/atomic_file.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

struct KindRow {
    const char* id;        // the desktop entry's name without ".desktop"
    const char* mime;
    const char* name;      // the entry's Name
    const char* pattern;   // for the program's own MIME types
};
constexpr KindRow kKinds[] = {
    {"orvdas", "image/x-orvelle-das", "Image BMP", "*.das"},
    {"orvjps", "image/x-jps", "Image JPS", "*.jps"},
    {"orvjpg", "image/jpeg", "Image JPEG", nullptr},
};

std::string Folder(const char* variable, const char* fallback) {
    if (const char* value = std::getenv(variable); value && *value == '/') return value;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + fallback;
}
std::string ConfigFolder() { return Folder("XDG_CONFIG_HOME", "/.config"); }
std::string DataFolder() { return Folder("XDG_DATA_HOME", "/.local/share"); }
std::string MimeAppsPath() { return ConfigFolder() + "/mimeapps.list"; }
// The defaults the program replaced: "mime=desktop id" lines.
std::string PreviousOwnersPath() { return ConfigFolder() + "/Kestrel/orvelle-previous-defaults"; }

std::vector<std::string> Lines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

bool WriteLines(const std::string& path, const std::vector<std::string>& lines) {
    std::error_code error;
    fs::create_directories(fs::path(path).parent_path(), error);
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    AtomicFile file;
    return file.Open(path) && file.Write(text.data(), text.size()) && file.Commit();
}

// The value of `key` in the section `section` of an ini-like file's lines; empty when absent.
std::string ValueIn(const std::vector<std::string>& lines, const std::string& section, const std::string& key) {
    bool inside = section.empty();
    for (const std::string& line : lines) {
        if (!line.empty() && line[0] == '[') {
            inside = line == "[" + section + "]";
            continue;
        }
        if (inside && line.compare(0, key.size() + 1, key + "=") == 0) return line.substr(key.size() + 1);
    }
    return {};
}

// Sets (or with an empty value removes) `key` in the section, adding the section when missing.
std::vector<std::string> WithValue(std::vector<std::string> lines, const std::string& section, const std::string& key,
                                   const std::string& value) {
    bool inside = section.empty(), found = false;
    size_t sectionEnd = section.empty() ? lines.size() : std::string::npos;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].empty() && lines[i][0] == '[') {
            if (inside && sectionEnd == std::string::npos) sectionEnd = i;
            inside = lines[i] == "[" + section + "]";
            if (inside) sectionEnd = std::string::npos;
            continue;
        }
        if (inside && lines[i].compare(0, key.size() + 1, key + "=") == 0) {
            found = true;
            if (value.empty()) lines.erase(lines.begin() + ptrdiff_t(i--));
            else lines[i] = key + "=" + value;
        }
    }
    if (found || value.empty()) return lines;
    if (inside && sectionEnd == std::string::npos) sectionEnd = lines.size();
    if (sectionEnd == std::string::npos) {
        lines.push_back("[" + section + "]");
        sectionEnd = lines.size();
    }
    // After the section's last value, before any blank lines that close it.
    while (sectionEnd > 0 && lines[sectionEnd - 1].empty()) --sectionEnd;
    lines.insert(lines.begin() + ptrdiff_t(sectionEnd), key + "=" + value);
    return lines;
}

// The first desktop id of a list value ("a.desktop;b.desktop;").
std::string FirstId(const std::string& value) { return value.substr(0, value.find(';')); }

const KindRow& Row(AssociatedKind kind) { return kKinds[int(kind)]; }

// The program's own MIME types, so that the desktop knows .das and .jps files by their names.
bool WriteMimePackage() {
    const std::string folder = DataFolder() + "/mime";
    std::vector<std::string> lines = {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>",
                                      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">"};
    for (const KindRow& k : kKinds) {
        if (!k.pattern) continue;
        lines.push_back(std::string("  <mime-type type=\"") + k.mime + "\">");
        lines.push_back(std::string("    <comment>") + k.name + "</comment>");
        lines.push_back("    <sub-class-of type=\"image/jpeg\"/>");
        lines.push_back(std::string("    <glob pattern=\"") + k.pattern + "\"/>");
        lines.push_back("  </mime-type>");
    }
    lines.push_back("</mime-info>");
    if (!WriteLines(folder + "/packages/orvelle.xml", lines)) return false;
    // The desktop reads the packages through its database; without the tool the glob still stands.
    if (!QStandardPaths::findExecutable(QStringLiteral("update-mime-database")).isEmpty())
        QProcess::execute(QStringLiteral("update-mime-database"), {QString::fromStdString(folder)});
    return true;
}

}  // namespace

const char* AssociationMimeType(AssociatedKind kind) { return Row(kind).mime; }
std::string AssociationDesktopId(AssociatedKind kind) { return std::string(Row(kind).id) + ".desktop"; }

std::string DesktopExecLine(const std::string& program) {
    // Inside double quotes, '"', '`', '$' and '\' take a backslash; then the whole value's backslashes
    // are doubled again as a desktop entry string, and a literal '%' is "%%".
    std::string quoted = "\"";
    for (char c : program) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        quoted += c;
    }
    quoted += '"';
    std::string value;
    for (char c : quoted) {
        if (c == '\\') value += "\\\\";
        else if (c == '%') value += "%%";
        else value += c;
    }
    return value + " %f";
}

bool IsAssociated(AssociatedKind kind) {
    return FirstId(ValueIn(Lines(MimeAppsPath()), "Default Applications", AssociationMimeType(kind))) ==
           AssociationDesktopId(kind);
}

bool SetAssociated(AssociatedKind kind, bool on, const std::string& program) {
    const KindRow& k = Row(kind);
    const std::string id = AssociationDesktopId(kind);
    const std::string entry = DataFolder() + "/applications/" + id;
    std::vector<std::string> apps = Lines(MimeAppsPath());
    std::vector<std::string> owners = Lines(PreviousOwnersPath());
    if (on) {
        const std::string current = FirstId(ValueIn(apps, "Default Applications", k.mime));
        // Made the default twice, the program must not keep itself as the one before.
        if (current != id) owners = WithValue(owners, "", k.mime, current.empty() ? "-" : current);
        const std::vector<std::string> desktop = {"[Desktop Entry]", "Type=Application", std::string("Name=") + k.name,
                                                  "Exec=" + DesktopExecLine(program), "Icon=orvelle",
                                                  std::string("MimeType=") + k.mime + ";", "NoDisplay=true"};
        if (!WriteLines(entry, desktop) || !WriteLines(PreviousOwnersPath(), owners)) return false;
        if (k.pattern && !WriteMimePackage()) return false;
        return WriteLines(MimeAppsPath(), WithValue(apps, "Default Applications", k.mime, id));
    }
    // Given back to the default before, or to none.
    const std::string previous = ValueIn(owners, "", k.mime);
    apps = WithValue(apps, "Default Applications", k.mime, previous.empty() || previous == "-" ? "" : previous);
    owners = WithValue(owners, "", k.mime, "");
    std::error_code error;
    fs::remove(entry, error);
    return WriteLines(MimeAppsPath(), apps) && WriteLines(PreviousOwnersPath(), owners);
}

}  // namespace orv
