#pragma once

#include <QString>

#include <optional>
#include <vector>

class QMenu;
class QWidget;

// A menu as described in the program's resources, before it becomes a QMenu.
struct MenuItem
{
    enum Kind
    {
        Command,
        Separator,
        Popup,
    };
    Kind kind = Command;
    int id = 0; // command number, 0 for separators and popups
    QString text;
    bool grayed = false;
    bool checked = false;
    std::vector<MenuItem> children; // items of a popup
};

// Parses a menu description: "popup <title>" ... "end", "item <command> <text>",
// "separator"; blank lines and '#' comments are skipped. The result is the menu
// bar holding the top-level popups; nullopt when the text is malformed.
std::optional<MenuItem> ParseMenuResource(const QString& text);

// Loads the menu resource with that number (129: the tray menu).
std::optional<MenuItem> LoadMenuResource(int menuId);

// Replaces flags and text of the item with that command, searching submenus
// too. False when no such item exists.
bool ModifyMenuItem(MenuItem& menu, int commandId, const QString& text, bool grayed, bool checked);

const MenuItem* FindMenuItem(const MenuItem& menu, int commandId);

// Builds a QMenu for a popup; the item at defaultPosition is the bold default.
// Each command's action carries its number in data().
QMenu* BuildQMenu(const MenuItem& popup, int defaultPosition, QWidget* parent);
