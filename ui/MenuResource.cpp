/*
 * Parses a line-based menu description into a MenuItem tree, finds items by command number, edits
 * their text and flags, and turns a popup into a QMenu. Parsing keeps a stack of open popups:
 * "popup" pushes one, "end" pops one, and every other line adds to the innermost open popup.
 * BuildQMenu then renders the edited tree, storing each command's number in its action's data.
 */
#include "MenuResource.h"

#include "MeterTypes.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QStringList>

std::optional<MenuItem> ParseMenuResource(const QString& text)
{
    MenuItem bar;
    bar.kind = MenuItem::Popup;
    // New children go only into the innermost open popup, so a vector that grows never holds a
    // popup that is still on this stack.
    std::vector<MenuItem*> open{&bar};

    for (const QString& raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // For "item 5 Start", the keyword is "item" and rest is "5 Start", which gives id 5 and
        // text "Start".
        const QString keyword = line.section(QLatin1Char(' '), 0, 0);
        const QString rest = line.section(QLatin1Char(' '), 1).trimmed();
        MenuItem* parent = open.back();
        if (keyword == QLatin1String("popup")) {
            MenuItem popup;
            popup.kind = MenuItem::Popup;
            popup.text = rest;
            parent->children.push_back(std::move(popup));
            open.push_back(&parent->children.back());
        } else if (keyword == QLatin1String("end")) {
            // An "end" with only the bar open has no popup to close, so the whole text is refused.
            if (open.size() < 2)
                return std::nullopt;
            open.pop_back();
        } else if (keyword == QLatin1String("separator")) {
            MenuItem sep;
            sep.kind = MenuItem::Separator;
            parent->children.push_back(sep);
        } else if (keyword == QLatin1String("item")) {
            bool ok = false;
            MenuItem item;
            item.id = rest.section(QLatin1Char(' '), 0, 0).toInt(&ok);
            item.text = rest.section(QLatin1Char(' '), 1);
            // A missing or non-numeric command number, or an empty text, rejects the entire
            // description.
            if (!ok || item.text.isEmpty())
                return std::nullopt;
            parent->children.push_back(std::move(item));
        } else {
            return std::nullopt;
        }
    }
    // A popup still open at the end of the text means an "end" is missing.
    if (open.size() != 1)
        return std::nullopt;
    return bar;
}

std::optional<MenuItem> LoadMenuResource(int menuId)
{
    // Menu numbers name the description files compiled into the program.
    if (menuId != IDR_TRAYMENU)
        return std::nullopt;
    // The description is read from Qt's resource system; an unreadable file yields nullopt, just
    // as an unknown menu number does.
    QFile file(QStringLiteral(":/menus/traymenu.menu"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return ParseMenuResource(QString::fromUtf8(file.readAll()));
}

// Searches depth-first in document order, so when a command number appears twice, the first item
// found wins.
static MenuItem* FindItem(MenuItem& menu, int commandId)
{
    for (MenuItem& child : menu.children) {
        if (child.kind == MenuItem::Command && child.id == commandId)
            return &child;
        if (child.kind == MenuItem::Popup)
            if (MenuItem* found = FindItem(child, commandId))
                return found;
    }
    return nullptr;
}

const MenuItem* FindMenuItem(const MenuItem& menu, int commandId)
{
    // The const_cast lets one search serve both the const lookup and ModifyMenuItem; this path
    // only reads.
    return FindItem(const_cast<MenuItem&>(menu), commandId);
}

bool ModifyMenuItem(MenuItem& menu, int commandId, const QString& text, bool grayed, bool checked)
{
    MenuItem* item = FindItem(menu, commandId);
    if (!item)
        return false;
    item->text = text;
    item->grayed = grayed;
    item->checked = checked;
    return true;
}

static void Fill(QMenu* menu, const MenuItem& popup, int defaultPosition)
{
    // position counts every child, including separators and submenus. With children [command,
    // separator, command], defaultPosition 2 makes the second command the default.
    int position = 0;
    for (const MenuItem& child : popup.children) {
        switch (child.kind) {
        case MenuItem::Separator:
            menu->addSeparator();
            break;
        case MenuItem::Popup:
            // Submenus get -1, so only the top popup can have a default action.
            Fill(menu->addMenu(child.text), child, -1);
            break;
        case MenuItem::Command: {
            QAction* action = menu->addAction(child.text);
            action->setData(child.id);
            action->setEnabled(!child.grayed);
            // Only checked items are made checkable; unchecked items stay plain actions without a
            // check box.
            if (child.checked) {
                action->setCheckable(true);
                action->setChecked(true);
            }
            if (position == defaultPosition)
                menu->setDefaultAction(action);
            break;
        }
        }
        ++position;
    }
}

QMenu* BuildQMenu(const MenuItem& popup, int defaultPosition, QWidget* parent)
{
    // With a parent, the parent's object tree owns the menu; with none, the caller must delete it.
    auto* menu = new QMenu(parent);
    Fill(menu, popup, defaultPosition);
    return menu;
}
