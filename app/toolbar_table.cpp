#include "app/toolbar_table.h"

#include <algorithm>
#include <array>
#include <sstream>

#include "base/decimal.h"

namespace orv {

extern const char kToolbarsText[];

namespace {

std::array<ToolbarSpec, 3> ReadToolbars() {
    std::array<ToolbarSpec, 3> specs;
    std::istringstream in(kToolbarsText);
    std::string line;
    ToolbarSpec* spec = nullptr;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        if (!(words >> key) || key[0] == '#') continue;
        if (key == "toolbar") {
            std::string name;
            words >> name;
            const int kind = name == "start" ? 0 : name == "single" ? 1 : 2;
            spec = &specs[kind];
            spec->name = name;
        } else if (spec && key == "setting") {
            words >> spec->setting;
        } else if (spec && key == "buttons") {
            for (std::string w; words >> w;) {
                ToolbarButton b;
                if (w != "sep") {
                    b.id = ParseDecimal(w);
                    if (w.back() == 'c') b.style = ToolbarButton::Style::Check;
                    if (w.back() == 'd') b.style = ToolbarButton::Style::DropDown;
                }
                spec->buttons.push_back(b);
            }
        } else if (spec && key == "shown") {
            int first = 0;
            words >> first;
            for (int i = 0; i < first && i < int(spec->buttons.size()); ++i) spec->initial.push_back(spec->buttons[i].id);
            for (int id; words >> id;) spec->initial.push_back(id);
        }
    }
    return specs;
}

}  // namespace

const ToolbarSpec& Toolbar(ToolbarKind kind) {
    static const std::array<ToolbarSpec, 3> specs = ReadToolbars();
    return specs[int(kind)];
}

const ToolbarButton* FindToolbarButton(const ToolbarSpec& spec, int id) {
    for (const ToolbarButton& b : spec.buttons)
        if (b.id == id) return &b;
    return nullptr;
}

std::vector<int> LayoutFromSetting(const ToolbarSpec& spec, const std::string& text) {
    std::vector<int> layout;
    std::istringstream words(text);
    for (std::string w; words >> w;) {
        const int id = ParseDecimal(w);
        if (id != 0 && (!FindToolbarButton(spec, id) || std::find(layout.begin(), layout.end(), id) != layout.end())) continue;
        layout.push_back(id);
    }
    const bool onlySeparators = std::all_of(layout.begin(), layout.end(), [](int id) { return id == 0; });
    return onlySeparators ? spec.initial : layout;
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
        if (parts.back().size() + 1 + word.size() > 250) parts.emplace_back();
        parts.back() += (parts.back().empty() ? "" : " ") + word;
    }
    return parts;
}

std::string SettingPartName(const ToolbarSpec& spec, int part) {
    return part == 0 ? spec.setting : spec.setting + std::to_string(part + 1);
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
