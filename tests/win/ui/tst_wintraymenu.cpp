// The popup menu from resource IDR_TRAYMENU: the items, commands and texts of
// the shared table, and the marks each meter state puts on a fresh copy.
#include "MeterTypes.h"
#include "TrayMenuModel.h"
#include "WideText.h"
#include "WinMenuIds.h"
#include "WinTrayMenu.h"
#include "resource.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <vector>

namespace {

// One menu item as ReadItem gets it back. A failed read leaves every field at its default: id 0,
// empty text, all flags false.
struct Item
{
    UINT id = 0;
    std::string text;
    bool separator = false;
    bool grayed = false;
    bool checked = false;
    bool isDefault = false;
    HMENU submenu = nullptr;
};

// Reads the id, state, string, type and submenu of the item at a zero-based position in one
// GetMenuItemInfoW call. If the read fails it returns the default Item, so a missing position
// fails the caller's comparisons instead of crashing.
Item ReadItem(HMENU menu, int position)
{
    wchar_t text[128]{};
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_ID | MIIM_STATE | MIIM_STRING | MIIM_FTYPE | MIIM_SUBMENU;
    info.dwTypeData = text;
    // The length is counted in wide characters, not bytes. That is 128 here, including the
    // terminator.
    info.cch = UINT(std::size(text));
    Item item;
    if (!GetMenuItemInfoW(menu, UINT(position), TRUE, &info))
        return item;
    item.id = info.wID;
    item.text = Narrow(text);
    // Each flag is the bit of fType or fState converted to bool, so bits other than the tested one
    // don't matter.
    item.separator = info.fType & MFT_SEPARATOR;
    item.grayed = info.fState & MFS_GRAYED;
    item.checked = info.fState & MFS_CHECKED;
    item.isDefault = info.fState & MFS_DEFAULT;
    item.submenu = info.hSubMenu;
    return item;
}

// The resource holds the shared table, top to bottom, with no marks.
} // namespace

// Walks TrayMenuTable(true) in step with the loaded menu. position counts items in the top popup
// and subPosition counts items in the submenu being read. A SubmenuEnd entry reads nothing: it
// checks that the submenu has no extra items and goes back to the popup.
TEST(WinTrayMenu, ResourceIsTheTable)
{
    HINSTANCE hInstance = GetModuleHandleW(nullptr);
    HMENU menu = LoadMenuW(hInstance, MAKEINTRESOURCEW(129));
    EXPECT_TRUE(menu != nullptr);
    if (!menu)
        return;
    HMENU popup = GetSubMenu(menu, 0);
    EXPECT_TRUE(popup != nullptr);
    HMENU current = popup;
    int position = 0, subPosition = 0;
    for (const TrayMenuEntry& entry : TrayMenuTable(true)) {
        if (entry.kind == TrayMenuEntry::SubmenuEnd) {
            EXPECT_EQ(GetMenuItemCount(current), subPosition);
            current = popup;
            continue;
        }
        // The postfix increment reads the old index. For a separator read at popup index 3,
        // position becomes 4, so the message's position - 1 names 3.
        const Item item = ReadItem(current, current == popup ? position++ : subPosition++);
        switch (entry.kind) {
        case TrayMenuEntry::Separator:
            EXPECT_TRUE(item.separator) << "separator at " + std::to_string(position - 1);
            break;
        case TrayMenuEntry::SubmenuBegin:
            EXPECT_TRUE(item.text == entry.text) << item.text;
            EXPECT_TRUE(item.submenu != nullptr);
            // Entries after SubmenuBegin are read from the submenu, counted from 0, until the
            // matching SubmenuEnd.
            current = item.submenu;
            subPosition = 0;
            break;
        case TrayMenuEntry::Command:
            EXPECT_EQ(int(item.id), MenuIdOf(entry.command));
            EXPECT_TRUE(item.text == entry.text) << item.text + " / " + entry.text;
            EXPECT_TRUE(!item.grayed && !item.checked && !item.separator);
            break;
        default:
            break;
        }
    }
    // Items left over in the popup after the last table entry fail here.
    EXPECT_EQ(GetMenuItemCount(popup), position);
    DestroyMenu(menu);
}

// One item checked by command id: its text and whether it is grayed or checked.
struct Expect
{
    UINT id;
    const char* text;
    bool grayed;
    bool checked;
};

struct MarkCase
{
    const char* name;
    int visible, speed, state;
    const char* showText;
    std::vector<Expect> items;
};

// Each case checks only the items it lists. Items it leaves out are not looked at in that case.
const MarkCase kCases[] = {
    {"start-up: shown, fast, stopped",
     1,
     SPEED_FAST,
     RUN_STOPPED,
     "계량기 감추기 (&H)",
     {{ID_TRAY_START, "계측 시작하기 (&S)", false, false},
      {ID_TRAY_PAUSE, "계측 일시중지 (&P)", true, false},
      {ID_TRAY_STOP, "계측 종료하기 (&E)", true, false},
      {ID_SPEED_SLOW, "느림", false, false},
      {ID_SPEED_NORMAL, "보통", false, false},
      {ID_SPEED_FAST, "빠름", false, true},
      {ID_TRAY_SETTINGS, "설정하기", false, false},
      {ID_TRAY_EXIT, "종료하기 (&X)", false, false}}},
    {"running at normal speed",
     1,
     SPEED_NORMAL,
     RUN_RUNNING,
     "계량기 감추기 (&H)",
     {{ID_TRAY_START, "계측 시작하기 (&S)", true, false},
      {ID_TRAY_PAUSE, "계측 일시중지 ( &P)", false, false},
      {ID_TRAY_STOP, "계측 종료하기 (&E)", false, false},
      {ID_SPEED_SLOW, "느림", false, false},
      {ID_SPEED_NORMAL, "중간", false, true},
      {ID_SPEED_FAST, "빠름", false, false}}},
    {"paused, slow, hidden",
     0,
     SPEED_SLOW,
     RUN_PAUSED,
     "계량기 보기 (&O)",
     {{ID_TRAY_START, "계측 시작하기 (&S)", false, false},
      {ID_TRAY_PAUSE, "계측 일시중지 (&P)", true, false},
      {ID_TRAY_STOP, "계측 종료하기 (&E)", false, false},
      {ID_SPEED_SLOW, "느림", false, true},
      {ID_SPEED_NORMAL, "보통", false, false}}},
};

TEST(WinTrayMenu, MarksFollowTheState)
{
    HINSTANCE hInstance = GetModuleHandleW(nullptr);
    for (const MarkCase& c : kCases) {
        // Each case loads its own copy, so the marks of one case cannot reach the next. The copy
        // is destroyed at the end of the iteration.
        HMENU menu = LoadMarkedTrayMenu(hInstance, TrayMenuMarks(c.visible, c.speed, c.state));
        EXPECT_TRUE(menu != nullptr) << c.name;
        if (!menu)
            continue;
        HMENU popup = GetSubMenu(menu, 0);
        const Item first = ReadItem(popup, 0);
        // The first item is the show command. Its text follows visible, and it must be the default
        // item and never grayed.
        EXPECT_TRUE(first.id == ID_TRAY_SHOWMETER && first.text == c.showText)
            << std::string(c.name) + ": " + first.text;
        EXPECT_TRUE(first.isDefault && !first.grayed) << c.name;
        // GetMenuDefaultItem returns a UINT that is -1 when there is no default item, so it is
        // cast to int before being compared with position 0.
        EXPECT_EQ(int(GetMenuDefaultItem(popup, TRUE, 0)), 0);
        for (const Expect& e : c.items) {
            wchar_t text[128]{};
            // With MF_BYCOMMAND the search also goes into submenus. This is how the speed items
            // are found through the top popup.
            GetMenuStringW(popup, e.id, text, int(std::size(text)), MF_BYCOMMAND);
            const UINT state = GetMenuState(popup, e.id, MF_BYCOMMAND);
            const std::string where = std::string(c.name) + ", item " + std::to_string(e.id);
            EXPECT_TRUE(Narrow(text) == e.text) << where + ": " + Narrow(text);
            EXPECT_TRUE(bool(state & MF_GRAYED) == e.grayed) << where + " grayed";
            EXPECT_TRUE(bool(state & MF_CHECKED) == e.checked) << where + " checked";
        }
        DestroyMenu(menu);
    }
}

// Every command has its own resource id and comes back from it; ids that are
// no command give nothing.
TEST(WinTrayMenu, CommandsAndIdsMapBothWays)
{
    std::vector<int> seen;
    for (int value = 0; value < kMeterCommandCount; ++value) {
        const MeterCommand command = MeterCommand(value);
        const auto rows = CommandMenuIds();
        // Each command must appear in exactly one row of the table.
        EXPECT_EQ(
            std::count_if(rows.begin(), rows.end(),
                          [command](const CommandMenuId& row) { return row.command == command; }),
            1)
            << "rows for command " << value;
        const int id = MenuIdOf(command);
        EXPECT_NE(id, 0) << value;
        // seen holds the ids of the commands already checked, so two commands sharing an id show
        // up as a count of 1.
        EXPECT_EQ(std::count(seen.begin(), seen.end(), id), 0) << id;
        seen.push_back(id);
        EXPECT_TRUE(CommandOfMenuId(id) == command) << id;
    }
    // With one row per command proven above, an equal size means the table has no row for anything
    // else.
    EXPECT_EQ(CommandMenuIds().size(), size_t(kMeterCommandCount));
    EXPECT_EQ(MenuIdOf(MeterCommand::About), IDM_ABOUTBOX);
    EXPECT_EQ(MenuIdOf(MeterCommand::Start), ID_TRAY_START);
    // Id 0 and the menu resource's own id map to no command.
    EXPECT_FALSE(CommandOfMenuId(0).has_value());
    EXPECT_FALSE(CommandOfMenuId(IDR_TRAYMENU).has_value());
}
