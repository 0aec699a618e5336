// What the program is asked to do at start, from its arguments: a pair of images, one image (or
// one-file stereo picture), a slide-show list, a batch job, the file list window, a file address or
// a download. Pure functions; the windows act on the result.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace orv {

struct CommandLine {
    enum class Kind { Files, FileUrl, Download };
    Kind kind = Kind::Files;
    std::string mainPath;    // the single image, or the right image of a pair
    std::string secondPath;  // the partner file: the left image of a pair
    std::string url;         // Download: the address, and the partner's when the name has a side letter
    std::string partnerUrl;
    int partnerSide = 0;     // Download: 1 when the address named the left image, 2 the right one
};

// Reads the argument list (without the program name). A first argument longer than eight characters
// starting with "http" asks for a download, one starting with "file" is a file address (its partner
// image is taken too when it exists as a file); otherwise the first argument is the main path and the
// last of the others the second path.
CommandLine InterpretCommandLine(const std::vector<std::string>& args,
                                 const std::function<bool(const std::string&)>& isRegularFile);

// The settings that shape the start: "comset" (its tens are the input format, 10 = ask) and
// "comsetswap", and the program's folder (for a list file named without a folder).
struct StartSettings {
    int comset = 0;
    bool comsetSwap = false;
    std::string programFolder;  // with a trailing "/"
};

struct StartAction {
    enum class Kind { Nothing, FileList, SlideShow, BatchJob, OpenPair, OpenSingle, Download };
    Kind kind = Kind::Nothing;
    int command = 0;          // the command posted or sent: 2141, 2160, 2119, 2072 or 2058
    std::string mainPath;     // OpenSingle: the file; OpenPair: the right image; SlideShow, BatchJob: the file
    std::string leftPath;     // OpenPair: the left image
    int inputFormat = 0;      // the stereo format the file(s) are opened in
    bool askFormat = false;   // OpenSingle: ask which stereo format the file holds
    bool singleImageMode = false;  // OpenSingle with format 9: a plain image, not a pair
    bool swap = false;        // OpenPair: exchange left and right after opening
    bool hidden = false;      // BatchJob: run without showing the windows
};

StartAction DecideStart(const CommandLine& line, const StartSettings& settings,
                        const std::function<bool(const std::string&)>& isReadable);

}  // namespace orv
