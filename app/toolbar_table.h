// The three toolbars as data: every button each can hold (with its style) and the layout it shows
// at first. The user's own layout is kept as a list of command ids, 0 for a separator, so that it
// survives a program that adds buttons.
#pragma once

#include <string>
#include <vector>

namespace orv {

enum class ToolbarKind { Start = 0, Single = 1, Stereo = 2 };  // nothing open, one image, a pair

struct ToolbarButton {
    enum class Style { Plain, Check, DropDown };
    int id = 0;  // 0 for a separator
    Style style = Style::Plain;
};

struct ToolbarDefinition {
    std::string name;     // "start", "single", "stereo"
    std::string setting;  // where the user's layout is stored
    std::vector<ToolbarButton> buttons;  // every button it can hold, in the order they are offered
    std::vector<int> initial;            // the layout at creation (ids, 0 for a separator)
};

const ToolbarDefinition& Toolbar(ToolbarKind kind);
const ToolbarButton* FindToolbarButton(const ToolbarDefinition& definition, int id);

// A stored layout: ids the toolbar holds, in the stored order, each at most once (separators may
// repeat); anything else is left out. An empty or unreadable text gives the layout at creation.
std::vector<int> LayoutFromSetting(const ToolbarDefinition& definition, const std::string& text);
std::string LayoutToSetting(const std::vector<int>& layout);
// The same cut into values of at most 250 characters, so that a long layout fits the store: the first
// under definition.setting, the next ones under the name followed by 2, 3 ...; read back joined with spaces.
std::vector<std::string> LayoutToSettings(const std::vector<int>& layout);
std::string SettingPartName(const ToolbarDefinition& definition, int part);  // part 0, 1, 2 ...

// The layout the settings keep for the toolbar (its layout at creation when none is kept), and
// storing one in its place (clearing parts a longer layout left behind).
std::vector<int> StoredLayout(const ToolbarDefinition& definition);
void StoreLayout(const ToolbarDefinition& definition, const std::vector<int>& layout);

// The name of a drop-down button's pop-up ("ZOOM", "TOOLSMG", "TOOLSMC", "TOOLCROP"), empty for others.
std::string DropDownMenu(int id);

}  // namespace orv
