/*
 * Parses the two embedded texts into command rows and menu bars, each once on first use through a
 * function-local static. A command row is a line of five tab-separated cells; the menu text is an
 * indented outline of "menu", "popup", "sep" and "end" lines and command numbers. FindCommand
 * relies on the rows being sorted by number.
 */
#include "app/command_table.h"

#include <algorithm>
#include <map>
#include <sstream>

#include "base/decimal.h"

namespace orv {

// Null-terminated texts that the readers below wrap in string streams.
extern const char kCommandTableText[];
extern const char kMenusText[];

namespace {

// getline drops an empty last field, so a trailing separator adds it back: "a\tb\t" gives {"a",
// "b", ""}, and an empty line gives no parts.
std::vector<std::string> Split(const std::string& line, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(line);
    while (std::getline(in, part, separator)) parts.push_back(part);
    if (!line.empty() && line.back() == separator) parts.emplace_back();
    return parts;
}

// The texts keep "\t" as written in the table: the tab that separates an item's text from its key label.
std::string Unescape(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        // Only a backslash followed by 't' is turned into a tab; any other backslash is copied as
        // it stands.
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 't') {
            out += '\t';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::vector<CommandRow> ReadCommands() {
    std::vector<CommandRow> rows;
    std::istringstream in(kCommandTableText);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> cells = Split(line, '\t');
        // A line with more or fewer than five cells is skipped without notice.
        if (cells.size() != 5) continue;
        CommandRow row;
        row.id = ParseDecimal(cells[0]);
        row.kind = cells[1] == "menu" ? CommandRow::Text::Menu
                   : cells[1] == "string" ? CommandRow::Text::String
                                          : CommandRow::Text::None;
        row.text = Unescape(cells[2]);
        // An empty key cell gives no keys rather than one empty key.
        if (!cells[3].empty()) row.keys = Split(cells[3], ',');
        row.effect = cells[4];
        rows.push_back(std::move(row));
    }
    // Sorted so that FindCommand can search with lower_bound; std::sort is not stable, so rows
    // that share a number keep no set order.
    std::sort(rows.begin(), rows.end(), [](const CommandRow& a, const CommandRow& b) { return a.id < b.id; });
    return rows;
}

// `names` keeps the bars in the order they appear; `bars` maps each name to its top-level entries.
struct Menus {
    std::vector<std::string> names;
    std::map<std::string, std::vector<MenuEntry>> bars;
};

Menus ReadMenus() {
    Menus menus;
    std::istringstream in(kMenusText);
    std::string line;
    std::vector<std::vector<MenuEntry>*> open;  // the entry lists being filled, innermost last
    std::vector<MenuEntry>* bar = nullptr;
    while (std::getline(in, line)) {
        const size_t start = line.find_first_not_of(' ');
        if (start == std::string::npos || line[start] == '#') continue;
        const std::string text = line.substr(start);
        if (text.rfind("menu ", 0) == 0) {
            menus.names.push_back(text.substr(5));
            // std::map never moves its elements on insertion, so this pointer stays valid while
            // later bars are added.
            bar = &menus.bars[text.substr(5)];
            // Resets the stack, so a pop-up of the previous bar left open ends here.
            open = {bar};
        } else if (text == "end") {
            // Closing the bar itself empties the stack, and lines up to the next "menu" are
            // ignored.
            if (!open.empty()) open.pop_back();
        } else if (!open.empty() && text.rfind("popup ", 0) == 0) {
            MenuEntry popup;
            popup.kind = MenuEntry::Kind::Popup;
            popup.text = Unescape(text.substr(6));
            open.back()->push_back(std::move(popup));
            // The parent list gets no entries while this pop-up is open, so the pointer into its
            // last element stays valid until the matching "end".
            open.push_back(&open.back()->back().entries);
        } else if (!open.empty() && text == "sep") {
            MenuEntry separator;
            separator.kind = MenuEntry::Kind::Separator;
            open.back()->push_back(std::move(separator));
        } else if (!open.empty()) {
            // Any other line is read as a command number.
            open.back()->push_back(CommandEntry(ParseDecimal(text)));
        }
    }
    return menus;
}

const Menus& AllMenus() {
    // Initialised once, even with several threads, by the rules for function-local statics.
    static const Menus menus = ReadMenus();
    return menus;
}

}  // namespace

const std::vector<CommandRow>& CommandTable() {
    static const std::vector<CommandRow> rows = ReadCommands();
    return rows;
}

const CommandRow* FindCommand(int id) {
    const std::vector<CommandRow>& rows = CommandTable();
    // Binary search over the sorted rows; nullptr when no row has the number.
    const auto it = std::lower_bound(rows.begin(), rows.end(), id, [](const CommandRow& r, int v) { return r.id < v; });
    return it != rows.end() && it->id == id ? &*it : nullptr;
}

std::optional<std::vector<MenuEntry>> MenuBar(const std::string& name) {
    const auto it = AllMenus().bars.find(name);
    if (it == AllMenus().bars.end()) return std::nullopt;
    // Returns a copy, so callers can change their menus freely.
    return it->second;
}

std::vector<std::string> MenuBarNames() { return AllMenus().names; }

}  // namespace orv
