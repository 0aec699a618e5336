// The command table the desktop program's menus, toolbars and keys are made from.
#include "app/command_table.h"

#include <gtest/gtest.h>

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
    EXPECT_EQ(MenuBarNames(), (std::vector<std::string>{"SYOKI", "ORVELLESGL", "ORVELLE"}));
    for (const std::string& name : MenuBarNames()) {
        const auto bar = MenuBar(name);
        ASSERT_TRUE(bar) << name;
        std::vector<int> ids;
        CollectIds(*bar, ids);
        EXPECT_GT(ids.size(), 20u) << name;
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

}  // namespace
}  // namespace orv
