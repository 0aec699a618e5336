// The options of orvelle-cli, read from its argument list.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "stereo/stereo_mode.h"

namespace orv {

struct CliOptions {
    std::vector<std::string> inputs;  // one image, or the left and the right image
    std::string output;
    std::optional<StereoMode> mode;
    int offsetX = 0;
    int offsetY = 0;
    bool swap = false;
    bool panorama = false;
    std::string settingsFile;
    std::string demoFolder;  // --demo: make a sample pair and compose it there
    bool demo = false;
    bool help = false;
    bool version = false;
};

// The options, or the text of a usage error in `error`.
std::optional<CliOptions> ParseCliOptions(const std::vector<std::string>& args, std::string& error);

std::string CliUsage();

}  // namespace orv
