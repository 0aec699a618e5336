// The command table the desktop program's menus, toolbars and keys are made from.
#include "app/command_table.h"
#include "app/toolbar_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>

namespace orv {
namespace {

void CollectIds(const std::vector<MenuEntry>& entries, std::vector<int>& ids) {
    for (const MenuEntry& e : entries) {
        if (e.kind == MenuEntry::Kind::Command) ids.push_back(e.id);
        if (e.kind == MenuEntry::Kind::Popup) CollectIds(e.entries, ids);
    }
}

TEST(CommandTable, EveryMenuItemHasARowWithItsText) {
    // The three menu bars, then the small pop-ups of the toolbar's drop-down buttons.
    EXPECT_EQ(MenuBarNames(), (std::vector<std::string>{"SYOKI", "ORVELLESGL", "ORVELLE", "ZOOM", "TOOLSMG", "TOOLSMC",
                                                        "TOOLCROP"}));
    for (const std::string& name : MenuBarNames()) {
        const auto bar = MenuBar(name);
        ASSERT_TRUE(bar) << name;
        std::vector<int> ids;
        CollectIds(*bar, ids);
        EXPECT_GT(ids.size(), name.rfind("TOOL", 0) == 0 || name == "ZOOM" ? 4u : 20u) << name;
        for (const int id : ids) {
            const CommandRow* row = FindCommand(id);
            ASSERT_NE(row, nullptr) << name << " " << id;
            // The items that name the maker's pages take their text from the maker's name at run time.
            if (id != 4235 && id != 4236) {
                EXPECT_EQ(row->kind, CommandRow::Text::Menu) << name << " " << id;
            }
        }
    }
    // Pop-ups of the pair's menu bar in order, with their mnemonics.
    std::vector<std::string> titles;
    const auto pair = MenuBar("ORVELLE");
    for (const MenuEntry& e : *pair) titles.push_back(e.text);
    EXPECT_EQ(titles, (std::vector<std::string>{"&Fichier", "&Edition", "Affic&hage", "&Stéréo", "A&justement", "&Web",
                                                "A&ide"}));
}

TEST(CommandTable, NoKeyIsBoundTwiceAndRowsAreUnique) {
    std::map<std::string, int> bound;
    std::set<int> ids;
    for (const CommandRow& row : CommandTable()) {
        EXPECT_TRUE(ids.insert(row.id).second) << row.id;
        for (const std::string& key : row.keys) {
            EXPECT_FALSE(key.empty()) << row.id;
            const auto [it, fresh] = bound.emplace(key, row.id);
            EXPECT_TRUE(fresh) << key << " is bound to " << it->second << " and " << row.id;
        }
    }
    EXPECT_GT(CommandTable().size(), 200u);
}

TEST(CommandTable, RowsAsWritten) {
    const CommandRow* sideBySide = FindCommand(2010);
    ASSERT_NE(sideBySide, nullptr);
    EXPECT_EQ(sideBySide->text, "&Côte-à-Côte\tF9");
    EXPECT_EQ(sideBySide->keys, (std::vector<std::string>{"F9"}));
    const CommandRow* undo = FindCommand(2031);
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(undo->keys, (std::vector<std::string>{"Z", "Ctrl+Z"}));
    const CommandRow* preferences = FindCommand(1531);
    ASSERT_NE(preferences, nullptr);
    EXPECT_EQ(preferences->kind, CommandRow::Text::None);
    EXPECT_EQ(FindCommand(1), nullptr);
}

TEST(Toolbars, ButtonsLayoutsAndTheirPopUps) {
    const struct {
        ToolbarKind kind;
        size_t buttons;
        std::vector<int> initial;
    } cases[] = {
        {ToolbarKind::Start, 18, {0, 2019, 2000, 2182, 2036, 2246, 2051}},
        {ToolbarKind::Single, 68, {0, 2019, 2000, 2182, 2036, 2166, 0, 2022, 2023, 0, 2031, 2032, 0, 2028, 2034, 2018,
                                   2213, 2003, 2002, 2246, 2051}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Toolbar(c.kind).buttons.size(), c.buttons);
        EXPECT_EQ(Toolbar(c.kind).initial, c.initial);
    }
    const ToolbarDefinition& stereo = Toolbar(ToolbarKind::Stereo);
    EXPECT_EQ(stereo.setting, "tbb_stereo");
    EXPECT_EQ(stereo.buttons.size(), 104u);
    ASSERT_EQ(stereo.initial.size(), 37u);
    EXPECT_EQ(stereo.initial[35], 2067);
    for (const ToolbarKind kind : {ToolbarKind::Start, ToolbarKind::Single, ToolbarKind::Stereo}) {
        for (const ToolbarButton& b : Toolbar(kind).buttons) {
            if (b.id == 0) continue;
            EXPECT_NE(FindCommand(b.id), nullptr) << b.id;  // every button runs a command of the table
            if (b.style == ToolbarButton::Style::DropDown) {
                EXPECT_TRUE(MenuBar(DropDownMenu(b.id))) << b.id;
            }
        }
    }
    EXPECT_EQ(FindToolbarButton(stereo, 2028)->style, ToolbarButton::Style::Check);
    EXPECT_EQ(FindToolbarButton(stereo, 2009)->style, ToolbarButton::Style::DropDown);

    // A stored layout keeps its order and its separators; ids the toolbar cannot hold and repeats are
    // left out; nothing usable gives the layout at creation.
    EXPECT_EQ(LayoutFromSetting(stereo, "2051 0 2012 9999 2012 0 2031"), (std::vector<int>{2051, 0, 2012, 0, 2031}));
    EXPECT_EQ(LayoutFromSetting(stereo, ""), stereo.initial);
    EXPECT_EQ(LayoutFromSetting(stereo, "junk"), stereo.initial);
    EXPECT_EQ(LayoutToSetting({2051, 0, 2012}), "2051 0 2012");
    // Every button at once is longer than one stored value may be: it is cut, and reads back whole.
    std::vector<int> all;
    for (const ToolbarButton& b : stereo.buttons) all.push_back(b.id);
    const std::vector<std::string> parts = LayoutToSettings(all);
    ASSERT_GT(parts.size(), 1u);
    std::string joined;
    for (const std::string& part : parts) {
        EXPECT_LE(part.size(), 250u);
        joined += part + " ";
    }
    std::vector<int> expected;
    for (int id : all)
        if (id == 0 || std::find(expected.begin(), expected.end(), id) == expected.end()) expected.push_back(id);
    EXPECT_EQ(LayoutFromSetting(stereo, joined), expected);
    EXPECT_EQ(SettingPartName(stereo, 1), "tbb_stereo2");
}

}  // namespace
}  // namespace orv
