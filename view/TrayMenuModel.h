#pragma once

#include "MeterCommand.h"

#include <vector>

// The popup menu that the tray icon and the strip share: its items by the
// meter's commands (each front end builds its own menu from them), and the
// marks the meter's state puts on them each time it is shown. Texts are UTF-8.

struct TrayMenuEntry
{
    enum Kind
    {
        Command,
        Separator,
        SubmenuBegin,
        SubmenuEnd,
    };
    Kind kind;
    MeterCommand command; // for Command only
    const char* text;     // nullptr for separators and the submenu's end
};

// Top to bottom, as the user sees it. No item is checked or grayed here. The
// usage item is there only for a front end that has the usage window.
std::vector<TrayMenuEntry> TrayMenuTable(bool bUsageWindow = false);

// The table's own text of a command, or nullptr.
const char* TrayMenuText(MeterCommand command);

// One change to an item, found by its command: its whole text and flags are
// replaced in one step. A checked item stays enabled.
struct TrayMenuMark
{
    MeterCommand command;
    const char* text;
    bool grayed;
    bool checked;
};

// The changes, in order, that show the meter's state on a fresh copy of the
// table: the show/hide text, the checked speed, the run commands that do not
// apply now grayed. Items not named keep the table's text and flags.
std::vector<TrayMenuMark> TrayMenuMarks(int bMeterVisible, int nSpeed, int nRunState);
