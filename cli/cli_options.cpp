#include "cli/cli_options.h"

#include <charconv>

namespace orv {

namespace {

bool ParseInt(const std::string& text, int& value) {
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

}  // namespace

std::string CliUsage() {
    return "Usage: orvelle-cli LEFT RIGHT -o OUT [options]\n"
           "       orvelle-cli IMAGE -o OUT [options]\n"
           "       orvelle-cli --demo [FOLDER]\n"
           "\n"
           "Composes a stereo pair (or one image) into a stereo picture.\n"
           "\n"
           "Options:\n"
           "  -o, --output FILE   the picture to write (.bmp)\n"
           "  --mode MODE         arrangement, by number or name: 0 SideBySide, 5 OverUnder,\n"
           "                      25 SingleImage, 26 LeftOnly, 27 RightOnly, 28 Alternate\n"
           "                      (default: 0 for a pair, 25 for one image)\n"
           "  --offset X,Y        alignment offsets in pixels: positive X moves the right image\n"
           "                      left against the left image, positive Y moves it down\n"
           "  --swap              exchange the left and the right image (the offset keeps\n"
           "                      the same parts of the scene aligned)\n"
           "  --panorama          360-degree pair: the offset wraps around\n"
           "  --settings FILE     use this settings file\n"
           "  --demo [FOLDER]     make a sample pair and compose it (default folder: orvelle-demo)\n"
           "  -h, --help          show this text\n"
           "  --version           show the version\n"
           "\n"
           "Exit status: 0 success, 1 an input could not be read or the output written, 2 usage error.\n";
}

std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args, std::string& error) {
    CliOptions o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = "option " + a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "-h" || a == "--help") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "-o" || a == "--output") {
            if (!value(o.output)) return std::nullopt;
        } else if (a == "--mode") {
            if (!value(v)) return std::nullopt;
            o.mode = StereoModeFromText(v);
            if (!o.mode) {
                error = "unknown mode '" + v + "'";
                return std::nullopt;
            }
        } else if (a == "--offset") {
            if (!value(v)) return std::nullopt;
            const size_t comma = v.find(',');
            if (comma == std::string::npos || !ParseInt(v.substr(0, comma), o.offsetX) ||
                !ParseInt(v.substr(comma + 1), o.offsetY)) {
                error = "--offset takes X,Y in whole pixels, not '" + v + "'";
                return std::nullopt;
            }
        } else if (a == "--swap") {
            o.swap = true;
        } else if (a == "--panorama") {
            o.panorama = true;
        } else if (a == "--settings") {
            if (!value(o.settingsFile)) return std::nullopt;
        } else if (a == "--demo") {
            o.demo = true;
            if (i + 1 < args.size() && args[i + 1].rfind('-', 0) != 0) o.demoFolder = args[++i];
        } else if (a.size() > 1 && a[0] == '-') {
            error = "unknown option '" + a + "'";
            return std::nullopt;
        } else {
            o.inputs.push_back(a);
        }
    }
    if (o.help || o.version || o.demo) return o;
    if (o.inputs.empty() || o.inputs.size() > 2) {
        error = "give one image or a left and a right image";
        return std::nullopt;
    }
    if (o.output.empty()) {
        error = "no output file (-o OUT)";
        return std::nullopt;
    }
    return o;
}

}  // namespace orv
