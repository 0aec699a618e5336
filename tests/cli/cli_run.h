// Running the orvelle-cli program the build made, as a script runs it.
#pragma once

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace orv::test {

struct CliRun {
    int status = -1;
    std::string output;  // stdout and stderr together
};

inline std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs orvelle-cli with `args`, in the folder `cwd` when one is given.
inline CliRun Cli(const std::string& args, const std::string& cwd = "") {
    CliRun run;
    const std::string in = cwd.empty() ? "" : "cd " + Quote(cwd) + " && ";
    FILE* p = popen((in + Quote(ORVELLE_CLI) + " " + args + " 2>&1").c_str(), "r");
    std::array<char, 4096> buffer;
    while (size_t n = fread(buffer.data(), 1, buffer.size(), p)) run.output.append(buffer.data(), n);
    const int status = pclose(p);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

}  // namespace orv::test
