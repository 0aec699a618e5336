// Message boxes seen from code that has no window: the GUI shows a dialog, the command-line tool
// prints to stderr, tests record the call. A null Prompt* means "show nothing".
#pragma once

#include <string>

namespace orv {

class Prompt {
public:
    virtual ~Prompt() = default;
    // A warning box with an OK button.
    virtual void Warning(const std::string& caption, const std::string& text) = 0;
};

// A warning box with the numbered text `text` of the string table, when there is a prompt.
void Warn(Prompt* prompt, const std::string& caption, int text);

}  // namespace orv
