#pragma once

#include <QPoint>

#include <functional>

class CMeterDlg;
class CMeterRecord;
class QAction;
class QMenu;
struct MenuItem;

// The popup menu of the tray icon and the strip: loaded afresh for every
// showing, marked from the meter record, tracked at the cursor, and the chosen
// command handed to the meter window.
class CTrayMenu
{
public:
    explicit CTrayMenu(CMeterDlg* pOwner);

    // False when the menu resource or its popup is missing.
    bool ShowPopupMenu(int nMenuId);

    // The marks that reflect the record: show/hide text, checked speed, grayed
    // run commands.
    static void MarkFromRecord(MenuItem& popup, const CMeterRecord& record);

    // How a built menu is tracked: returns the chosen action, or nullptr when
    // dismissed. QMenu::exec at the point by default; tests replace it.
    using Tracker = std::function<QAction*(QMenu& menu, const QPoint& at)>;
    static void SetTracker(Tracker tracker);

private:
    CMeterDlg* m_pOwner;
};
