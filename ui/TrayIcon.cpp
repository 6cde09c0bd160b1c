#include "TrayIcon.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QMenu>

namespace {

std::function<bool()>& TrayProbe()
{
    static std::function<bool()> probe;
    return probe;
}

std::function<bool()>& StatusNotifierProbe()
{
    static std::function<bool()> probe;
    return probe;
}

bool TrayAvailable()
{
    return TrayProbe() ? TrayProbe()() : QSystemTrayIcon::isSystemTrayAvailable();
}

// StatusNotifierItem hosts report only a primary activation, never a double
// click; Qt uses such a host whenever the watcher service is on the session bus.
bool StatusNotifierHostInUse()
{
    if (StatusNotifierProbe())
        return StatusNotifierProbe()();
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface() &&
           bus.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher"));
}

} // namespace

CTrayIcon::CTrayIcon() = default;

CTrayIcon::~CTrayIcon()
{
    RemoveIcon();
}

void CTrayIcon::SetTrayAvailableProbe(std::function<bool()> probe)
{
    TrayProbe() = std::move(probe);
}

void CTrayIcon::SetStatusNotifierProbe(std::function<bool()> probe)
{
    StatusNotifierProbe() = std::move(probe);
}

bool CTrayIcon::Create(const QIcon& icon, const QString& tip, QMenu* menu)
{
    if (m_bEnabled || !TrayAvailable())
        return false;
    m_menu = menu;
    m_icon = std::make_unique<QSystemTrayIcon>();
    // Image, tip and menu before the icon is shown: a host that reads the
    // item at once finds it complete.
    m_icon->setIcon(icon);
    m_icon->setToolTip(tip);
    m_icon->setContextMenu(menu);
    connect(m_icon.get(), &QSystemTrayIcon::activated, this, &CTrayIcon::OnActivated);
    m_icon->show();
    m_bEnabled = true;
    return true;
}

bool CTrayIcon::SetIcon(const QIcon& icon)
{
    if (!m_bEnabled)
        return false;
    m_icon->setIcon(icon);
    return true;
}

bool CTrayIcon::SetTooltipText(const QString& tip)
{
    if (!m_bEnabled)
        return false;
    if (m_icon->toolTip() != tip)
        m_icon->setToolTip(tip);
    return true;
}

QString CTrayIcon::TooltipText() const
{
    return m_bEnabled ? m_icon->toolTip() : QString();
}

QIcon CTrayIcon::Icon() const
{
    return m_bEnabled ? m_icon->icon() : QIcon();
}

void CTrayIcon::RemoveIcon()
{
    if (!m_bEnabled)
        return;
    m_icon->hide();
    m_icon.reset();
    m_menu = nullptr;
    m_bEnabled = false;
}

bool CTrayIcon::ShowMessage(const QString& title, const QString& text)
{
    if (!m_bEnabled)
        return false;
    m_icon->showMessage(title, text, QSystemTrayIcon::Information);
    return true;
}

void CTrayIcon::OnActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (!m_bEnabled)
        return;
    switch (reason) {
    case QSystemTrayIcon::Context:
        // A classic tray has already opened the menu on the button press; a
        // host that asks over D-Bus instead gets it here. popup() returns at
        // once, so the host's call is answered while the menu is open.
        if (m_menu && !m_menu->isVisible())
            m_menu->popup(QCursor::pos());
        break;
    case QSystemTrayIcon::DoubleClick:
        emit showMeterRequested();
        break;
    case QSystemTrayIcon::Trigger:
        // A single click does nothing on a classic tray, but a
        // StatusNotifierItem host has no double click at all: there its
        // primary activation stands for it, so the strip can always come back.
        if (StatusNotifierHostInUse())
            emit showMeterRequested();
        break;
    default:
        break;
    }
}
