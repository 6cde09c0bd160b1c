#include "TrayIcon.h"

#include "MeterDlg.h"
#include "MeterSkin.h"
#include "TrayMenu.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <cstring>

namespace {

std::function<bool()>& TrayProbe()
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
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface() &&
           bus.interface()->isServiceRegistered(QStringLiteral("org.kde.StatusNotifierWatcher"));
}

} // namespace

QByteArray CutTipText(const QString& tip)
{
    QByteArray utf8 = tip.toUtf8();
    if (utf8.size() <= TRAY_TIP_MAX_BYTES)
        return utf8;
    int end = TRAY_TIP_MAX_BYTES;
    // Step back over continuation bytes so no character is split.
    while (end > 0 && (static_cast<unsigned char>(utf8[end]) & 0xC0) == 0x80)
        --end;
    return utf8.left(end);
}

CTrayIcon::CTrayIcon() = default;

CTrayIcon::~CTrayIcon()
{
    RemoveIcon();
}

void CTrayIcon::SetTrayAvailableProbe(std::function<bool()> probe)
{
    TrayProbe() = std::move(probe);
}

bool CTrayIcon::Create(CMeterDlg* pOwner, unsigned nCallbackMessage, const QString& tip,
                       const QIcon& icon, unsigned nId)
{
    if (!pOwner || !TrayAvailable()) {
        m_bEnabled = false;
        return false;
    }
    m_pOwnerWnd = pOwner;
    m_nid.cbSize = 88;
    m_nid.hWnd = pOwner;
    m_nid.uID = nId;
    m_nid.hIcon = icon;
    m_nid.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    m_nid.uCallbackMessage = nCallbackMessage;
    const QByteArray cut = CutTipText(tip);
    std::memset(m_nid.szTip, 0, sizeof m_nid.szTip);
    std::memcpy(m_nid.szTip, cut.constData(), static_cast<size_t>(cut.size()));

    m_icon = std::make_unique<QSystemTrayIcon>();
    m_icon->setIcon(icon);
    m_icon->setToolTip(QString::fromUtf8(m_nid.szTip));
    connect(m_icon.get(), &QSystemTrayIcon::activated, this, &CTrayIcon::OnActivated);
    m_icon->show();
    m_bEnabled = true;
    return m_bEnabled;
}

bool CTrayIcon::SetIcon(int nResourceId)
{
    return SetIcon(nResourceId == IDR_MAINFRAME ? AppIcon() : QIcon());
}

bool CTrayIcon::SetIcon(const QIcon& icon)
{
    if (!m_bEnabled)
        return false;
    m_nid.uFlags = NIF_ICON;
    m_nid.hIcon = icon;
    m_icon->setIcon(icon);
    return true;
}

void CTrayIcon::RemoveIcon()
{
    if (!m_bEnabled)
        return;
    m_nid.uFlags = 0;
    m_icon->hide();
    m_icon.reset();
    m_bEnabled = false;
}

bool CTrayIcon::SetTip(const QString& tip)
{
    if (!m_bEnabled)
        return false;
    const QByteArray cut = CutTipText(tip);
    if (cut == QByteArray(m_nid.szTip))
        return true;
    m_nid.uFlags = NIF_TIP;
    std::memset(m_nid.szTip, 0, sizeof m_nid.szTip);
    std::memcpy(m_nid.szTip, cut.constData(), static_cast<size_t>(cut.size()));
    m_icon->setToolTip(QString::fromUtf8(m_nid.szTip));
    return true;
}

bool CTrayIcon::ShowMessage(const QString& title, const QString& text)
{
    if (!m_bEnabled)
        return false;
    m_icon->showMessage(title, text, QSystemTrayIcon::Information);
    return true;
}

intptr_t CTrayIcon::OnTrayNotification(uintptr_t wParam, intptr_t lParam)
{
    if (wParam != m_nid.uID)
        return 0;
    switch (static_cast<unsigned>(lParam) & 0xFFFF) {
    case WM_RBUTTONUP_CODE:
        CTrayMenu(m_pOwnerWnd).ShowPopupMenu(static_cast<int>(m_nid.uID));
        // The classic tray follows up with a message that changes nothing; Qt
        // needs no such nudge to close the menu, so nothing is posted.
        break;
    case WM_LBUTTONDBLCLK_CODE:
        m_nid.hWnd->activateWindow();
        m_nid.hWnd->OnShowMeter();
        break;
    default:
        break;
    }
    return 1;
}

void CTrayIcon::OnActivated(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Context:
        OnTrayNotification(m_nid.uID, WM_RBUTTONUP_CODE);
        break;
    case QSystemTrayIcon::DoubleClick:
        OnTrayNotification(m_nid.uID, WM_LBUTTONDBLCLK_CODE);
        break;
    case QSystemTrayIcon::Trigger:
        // A single click does nothing on a classic tray, but a
        // StatusNotifierItem host has no double click at all: there its
        // primary activation stands for it, so the strip can always come back.
        if (StatusNotifierHostInUse())
            OnTrayNotification(m_nid.uID, WM_LBUTTONDBLCLK_CODE);
        break;
    default:
        break;
    }
}
