// Parts of the program that need a large library of their own (OpenCV's matcher, QtNetwork) are built
// as modules loaded on first use, so that every start of the command-line tool does not pay for
// loading and relocating libraries it seldom needs.
#pragma once

#include <string>

namespace orv {

// The address of `function` in the module `name` ("liborvelle_<name>.so" in lib/orvelle beside the
// program's folder: <prefix>/bin and <prefix>/lib/orvelle once installed, the same in the build tree),
// loaded once and kept. Null when the module or the function is missing; *error then says why.
void* SharedModuleFunction(const char* name, const char* function, std::string* error = nullptr);

}  // namespace orv
