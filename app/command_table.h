// The command table and the menus built from it: one table of every command the main window
// dispatches (its number, its item's text with the "&" mnemonic and "\t" key label, its keys), and the
// menus as lists of those numbers. Menus, context menus, toolbars and the key filter are all made
// from these; nothing is listed twice.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace orv {

struct CommandRow {
    enum class Text { Menu, String, None };  // an item's text, a text of the string table, no text
    int id = 0;
    Text kind = Text::None;
    std::string text;               // with "&" before the mnemonic and "\t" before the key label
    std::vector<std::string> keys;  // as "Ctrl+Shift+F9", "Enter", "Up", "0"
    std::string effect;             // what the command does, in a few words
};

// Every row, by increasing number.
const std::vector<CommandRow>& CommandTable();
const CommandRow* FindCommand(int id);

// A menu entry: a command, a separator, or a pop-up with entries of its own.
struct MenuEntry {
    enum class Kind { Command, Separator, Popup };
    Kind kind = Kind::Command;
    int id = 0;                      // Command
    std::string text;                // Popup
    std::vector<MenuEntry> entries;  // Popup
};

// An entry for command `id`.
inline MenuEntry CommandEntry(int id) {
    MenuEntry e;
    e.id = id;
    return e;
}

// The menu bar "SYOKI" (nothing open), "ORVELLESGL" (one image) or "ORVELLE" (a pair): its pop-ups.
std::optional<std::vector<MenuEntry>> MenuBar(const std::string& name);
// The names of the menu bars, in the order they are described.
std::vector<std::string> MenuBarNames();

}  // namespace orv
