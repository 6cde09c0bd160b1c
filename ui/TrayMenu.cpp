#include "TrayMenu.h"

#include "MenuResource.h"
#include "MeterDlg.h"

#include <QCursor>
#include <QMenu>

#include <memory>

namespace {

CTrayMenu::Tracker& CurrentTracker()
{
    static CTrayMenu::Tracker tracker;
    return tracker;
}

} // namespace

CTrayMenu::CTrayMenu(CMeterDlg* pOwner) : m_pOwner(pOwner) {}

void CTrayMenu::SetTracker(Tracker tracker)
{
    CurrentTracker() = std::move(tracker);
}

void CTrayMenu::MarkFromRecord(MenuItem& popup, const CMeterRecord& r)
{
    if (r.m_bMeterVisible)
        ModifyMenuItem(popup, ID_TRAY_SHOWMETER, QStringLiteral("계량기 감추기 (&H)"), false,
                       false);

    switch (r.m_nSpeed) {
    case SPEED_SLOW:
        ModifyMenuItem(popup, ID_SPEED_SLOW, QStringLiteral("느림"), false, true);
        break;
    case SPEED_NORMAL:
        ModifyMenuItem(popup, ID_SPEED_NORMAL, QStringLiteral("중간"), false, true);
        break;
    case SPEED_FAST:
        ModifyMenuItem(popup, ID_SPEED_FAST, QStringLiteral("빠름"), false, true);
        break;
    default:
        break;
    }

    const QString pauseText = QStringLiteral("계측 일시중지 (&P)");
    switch (r.m_nRunState) {
    case RUN_RUNNING:
        ModifyMenuItem(popup, ID_TRAY_START, QStringLiteral("계측 시작하기 (&S)"), true, false);
        break;
    case RUN_PAUSED:
        ModifyMenuItem(popup, ID_TRAY_PAUSE, pauseText, true, false);
        break;
    case RUN_STOPPED:
        ModifyMenuItem(popup, ID_TRAY_STOP, QStringLiteral("계측 종료하기 (&E)"), true, false);
        ModifyMenuItem(popup, ID_TRAY_PAUSE, pauseText, true, false);
        break;
    default:
        break;
    }
}

bool CTrayMenu::ShowPopupMenu(int nMenuId)
{
    std::optional<MenuItem> loaded = LoadMenuResource(nMenuId);
    if (!loaded)
        return false;
    if (loaded->children.empty() || loaded->children.front().kind != MenuItem::Popup)
        return false;
    MenuItem& popup = loaded->children.front();

    MarkFromRecord(popup, *m_pOwner);
    std::unique_ptr<QMenu> menu(BuildQMenu(popup, 0, nullptr));
    const QPoint at = QCursor::pos();
    m_pOwner->activateWindow();

    QAction* chosen = CurrentTracker() ? CurrentTracker()(*menu, at) : menu->exec(at);
    // The command goes to the meter window after the menu has closed;
    // dismissing it sends nothing.
    if (chosen && chosen->data().isValid()) {
        const int command = chosen->data().toInt();
        menu.reset();
        m_pOwner->OnCommand(command);
    }
    return true;
}
