/*
 * Turns the program's argument list into a CommandLine, then into a StartAction, reaching the file
 * system only through the two callbacks the caller passes. InterpretCommandLine sorts the first
 * argument into a download, a file address or a plain path. DecideStart then checks that the file
 * can be read and picks the action by the extension and the "comset" setting, so it runs on
 * InterpretCommandLine's result.
 */
#include "app/command_line.h"

#include "base/paths.h"

namespace orv {

namespace {

// Shorter strings are rejected first, so the prefix compared is always the full length of
// `prefix`.
bool StartsWithNoCase(const std::string& s, const char* prefix) {
    const std::string p(prefix);
    return s.size() >= p.size() && EqualsIgnoreCase(s.substr(0, p.size()), p);
}

// Gives -1 for anything that is not a hex digit, so callers test both digits before combining
// them.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "file:///home/a%20b/x.jpg" -> "/home/a b/x.jpg"; "file://localhost/..." likewise.
std::string FileUrlToPath(const std::string& url) {
    // After the five characters of the scheme, "//host/x" keeps only "/x" from the first slash
    // after the host; with no slash at all the path becomes empty.
    std::string rest = url.substr(5);  // after "file:"
    if (rest.rfind("//", 0) == 0) {
        rest = rest.substr(2);
        const size_t slash = rest.find('/');
        rest = slash == std::string::npos ? std::string() : rest.substr(slash);
    }
    std::string path;
    for (size_t i = 0; i < rest.size(); ++i) {
        // Only a '%' followed by two hex digits is decoded; any other '%' is copied as it stands.
        // For example, "a%20b" gives 0x20, a space, and `i` then skips both digits.
        if (rest[i] == '%' && i + 2 < rest.size() && HexDigit(rest[i + 1]) >= 0 && HexDigit(rest[i + 2]) >= 0) {
            const char c = char(HexDigit(rest[i + 1]) * 16 + HexDigit(rest[i + 2]));
            if (c == '\0') return {};  // a NUL cannot be part of a path
            path += c;
            i += 2;
        } else {
            path += rest[i];
        }
    }
    return path;
}

}  // namespace

CommandLine InterpretCommandLine(const std::vector<std::string>& args,
                                 const std::function<bool(const std::string&)>& isRegularFile) {
    CommandLine line;
    if (args.empty()) return line;
    const std::string& first = args[0];
    if (first.size() > 8 && StartsWithNoCase(first, "http")) {
        line.kind = CommandLine::Kind::Download;
        line.url = first;
        std::string partner = first;
        // PartnerName gets a copy so `first` stays the main address; a non-zero result keeps the
        // copy as the partner's address.
        line.partnerSide = PartnerName(partner);
        if (line.partnerSide) line.partnerUrl = partner;
        return line;
    }
    if (first.size() > 8 && StartsWithNoCase(first, "file")) {
        line.kind = CommandLine::Kind::FileUrl;
        line.mainPath = FileUrlToPath(first);
        std::string partner = line.mainPath;
        // The partner is taken only when it exists as a regular file; otherwise secondPath stays
        // empty and a single image opens.
        if (PartnerName(partner) && isRegularFile(partner)) line.secondPath = partner;
        return line;
    }
    line.mainPath = first;
    // Only the first and the last arguments count: {"a.jpg", "b.jpg", "c.jpg"} gives main "a.jpg"
    // and second "c.jpg".
    if (args.size() > 1) line.secondPath = args.back();
    return line;
}

StartAction DecideStart(const CommandLine& line, const StartSettings& settings,
                        const std::function<bool(const std::string&)>& isReadable) {
    StartAction action;
    if (line.kind == CommandLine::Kind::Download) {
        action.kind = StartAction::Kind::Download;
        return action;
    }
    std::string main = line.mainPath;
    if (EqualsIgnoreCase(main, "IDM_FLVIEW")) {
        action.kind = StartAction::Kind::FileList;
        action.command = 2141;
        return action;
    }
    // An empty path, or one starting with a control character (0x1E or below), leaves the action
    // at Nothing.
    if (main.empty() || static_cast<unsigned char>(main[0]) <= 0x1E) return action;
    const std::string ext = FileExtension(main);
    // A list file named without a folder is looked for in the program's folder.
    if (EqualsIgnoreCase(ext, "txt") && FileDirectory(main).empty()) main = settings.programFolder + main;
    // An unreadable file also gives Nothing, with mainPath left empty.
    if (!isReadable(main)) return action;
    action.mainPath = main;
    if (EqualsIgnoreCase(ext, "txt")) {
        action.kind = StartAction::Kind::SlideShow;
        action.command = 2160;
        return action;
    }
    if (EqualsIgnoreCase(ext, "2nd")) {
        action.kind = StartAction::Kind::BatchJob;
        action.command = 2119;
        action.hidden = true;
        return action;
    }
    // The tens of "comset": 35 gives format 3, and 100 gives 10, which means ask.
    const int format = settings.comset / 10;
    if (!line.secondPath.empty()) {
        action.kind = StartAction::Kind::OpenPair;
        action.command = 2072;
        action.inputFormat = format;
        action.swap = settings.comsetSwap;
        // The name that sorts lower is the left image, whichever order the names came in.
        action.leftPath = line.secondPath;
        // For example, main "a.jpg" with second "b.jpg" swaps, leaving left "a.jpg" and main
        // "b.jpg"; main "b.jpg" with second "a.jpg" keeps them as they are.
        if (LessIgnoreCase(main, action.leftPath)) std::swap(action.mainPath, action.leftPath);
        return action;
    }
    action.kind = StartAction::Kind::OpenSingle;
    action.command = 2058;
    // Format 10 asks the user; format 9 opens the file as a plain image.
    if (format == 10) {
        action.askFormat = true;
    } else {
        action.inputFormat = format;
        action.singleImageMode = format == 9;
    }
    return action;
}

}  // namespace orv
