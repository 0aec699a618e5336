/*
 * Builds the three toolbar definitions once, on first use, from the embedded kToolbarsText, and
 * keeps the user's layouts in the settings store as lists of command ids. LayoutFromSetting
 * filters a stored id list against a definition. LayoutToSettings splits a layout into parts of up
 * to 250 characters, which StoreLayout writes and StoredLayout joins back.
 */
#include "app/toolbar_table.h"

#include <algorithm>
#include <array>
#include <sstream>

#include "base/decimal.h"
#include "platform/settings_store.h"

namespace orv {

extern const char kToolbarsText[];

namespace {

std::array<ToolbarDefinition, 3> ReadToolbars() {
    std::array<ToolbarDefinition, 3> definitions;
    std::istringstream in(kToolbarsText);
    std::string line;
    ToolbarDefinition* definition = nullptr;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        // Blank lines and lines whose first word starts with '#' are skipped; lines before the
        // first "toolbar" line are ignored while definition is null.
        if (!(words >> key) || key[0] == '#') continue;
        if (key == "toolbar") {
            std::string name;
            words >> name;
            // Any name other than "start" or "single" fills the stereo slot.
            const int kind = name == "start" ? 0 : name == "single" ? 1 : 2;
            definition = &definitions[kind];
            definition->name = name;
        } else if (definition && key == "setting") {
            words >> definition->setting;
        } else if (definition && key == "buttons") {
            for (std::string w; words >> w;) {
                ToolbarButton b;
                if (w != "sep") {
                    b.id = ParseDecimal(w);
                    // A trailing 'c' or 'd' marks a check or drop-down button; "sep" adds a
                    // separator with id 0.
                    if (w.back() == 'c') b.style = ToolbarButton::Style::Check;
                    if (w.back() == 'd') b.style = ToolbarButton::Style::DropDown;
                }
                definition->buttons.push_back(b);
            }
        } else if (definition && key == "shown") {
            int first = 0;
            words >> first;
            // "shown 3 2005" takes the first three entries of the buttons list, separators
            // included, then appends id 2005.
            for (int i = 0; i < first && i < int(definition->buttons.size()); ++i) definition->initial.push_back(definition->buttons[i].id);
            for (int id; words >> id;) definition->initial.push_back(id);
        }
    }
    return definitions;
}

}  // namespace

const ToolbarDefinition& Toolbar(ToolbarKind kind) {
    static const std::array<ToolbarDefinition, 3> definitions = ReadToolbars();
    return definitions[int(kind)];
}

const ToolbarButton* FindToolbarButton(const ToolbarDefinition& definition, int id) {
    for (const ToolbarButton& b : definition.buttons)
        if (b.id == id) return &b;
    return nullptr;
}

std::vector<int> LayoutFromSetting(const ToolbarDefinition& definition, const std::string& text) {
    std::vector<int> layout;
    std::istringstream words(text);
    for (std::string w; words >> w;) {
        const int id = ParseDecimal(w);
        // Separators always pass and may repeat; a nonzero id is dropped when the toolbar lacks it
        // or it already appeared.
        if (id != 0 && (!FindToolbarButton(definition, id) || std::find(layout.begin(), layout.end(), id) != layout.end())) continue;
        layout.push_back(id);
    }
    const bool onlySeparators = std::all_of(layout.begin(), layout.end(), [](int id) { return id == 0; });
    return onlySeparators ? definition.initial : layout;
}

std::string LayoutToSetting(const std::vector<int>& layout) {
    std::string text;
    for (int id : layout) text += (text.empty() ? "" : " ") + std::to_string(id);
    return text;
}

std::vector<std::string> LayoutToSettings(const std::vector<int>& layout) {
    std::vector<std::string> parts(1);
    for (int id : layout) {
        const std::string word = std::to_string(id);
        // The +1 counts the joining space. An empty layout still gives one empty part, which
        // StoredLayout later reads back as the initial layout.
        if (parts.back().size() + 1 + word.size() > 250) parts.emplace_back();
        parts.back() += (parts.back().empty() ? "" : " ") + word;
    }
    return parts;
}

std::string SettingPartName(const ToolbarDefinition& definition, int part) {
    return part == 0 ? definition.setting : definition.setting + std::to_string(part + 1);
}

namespace {
constexpr int kMaxSettingParts = 8;
}

std::vector<int> StoredLayout(const ToolbarDefinition& definition) {
    std::string stored;
    for (int part = 0; part < kMaxSettingParts; ++part) {
        const std::string value = RegReadString(SettingPartName(definition, part));
        // Reading stops at the first empty part; the added space keeps one part's last id from
        // merging with the next part's first.
        if (value.empty()) break;
        stored += value + " ";
    }
    return LayoutFromSetting(definition, stored);
}

void StoreLayout(const ToolbarDefinition& definition, const std::vector<int>& layout) {
    const std::vector<std::string> parts = LayoutToSettings(layout);
    for (int part = 0; part < kMaxSettingParts; ++part) {
        const std::string name = SettingPartName(definition, part);
        // Names past the new part count are blanked only when they hold something, so a shorter
        // layout never reads back with leftovers.
        if (part < int(parts.size())) RegWriteString(name, parts[part]);
        else if (!RegReadString(name).empty()) RegWriteString(name, "");
    }
}

std::string DropDownMenu(int id) {
    switch (id) {
    case 2002: return "ZOOM";
    case 2008: return "TOOLSMG";
    case 2009: return "TOOLSMC";
    case 2022: return "TOOLCROP";
    default: return "";
    }
}

}  // namespace orv
