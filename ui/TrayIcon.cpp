#include "TrayIcon.h"

#include <QCursor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QMenu>

#include <cstdio>

namespace {

const QString kWatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
// A watcher that takes longer is taken to be stuck: the start never waits.
constexpr int kWatcherAnswerMs = 1000;

// Asked of the bus itself, which always answers at once.
bool WatcherRegistered()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.isConnected() && bus.interface() &&
           bus.interface()->isServiceRegistered(kWatcherService);
}

} // namespace

bool CTrayIcon::TrayAvailable() const
{
    return TrayDecided() ? m_desktop->trayAvailable() : QSystemTrayIcon::isSystemTrayAvailable();
}

// StatusNotifierItem hosts report only a primary activation, never a double
// click; Qt uses such a host whenever the watcher service is on the session bus.
bool CTrayIcon::StatusNotifierHostInUse() const
{
    if (m_desktop && m_desktop->statusNotifier)
        return m_desktop->statusNotifier();
    return WatcherRegistered();
}

CTrayIcon::CTrayIcon(const TrayDesktop* desktop) : m_desktop(desktop)
{
    m_balloonTimer.setSingleShot(true);
    connect(&m_balloonTimer, &QTimer::timeout, this, &CTrayIcon::ShowNextMessage);
}

CTrayIcon::~CTrayIcon()
{
    RemoveIcon();
}

bool CTrayIcon::Create(const QIcon& icon, const QString& tip, QMenu* menu)
{
    if (m_bEnabled)
        return false;
    m_image = icon;
    m_tip = tip;
    m_menu = menu;
    if (!TrayDecided() && WatcherRegistered()) {
        // Qt would ask the watcher with calls that block; ask it first.
        QDBusMessage get = QDBusMessage::createMethodCall(
            kWatcherService, QStringLiteral("/StatusNotifierWatcher"),
            QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << kWatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
        auto* pending = new QDBusPendingCallWatcher(
            QDBusConnection::sessionBus().asyncCall(get, kWatcherAnswerMs), this);
        connect(pending, &QDBusPendingCallWatcher::finished, this,
                [this](QDBusPendingCallWatcher* call) {
                    call->deleteLater();
                    OnWatcherAnswered(!call->isError());
                });
        m_bEnabled = true;
        return true;
    }
    if (!TrayAvailable()) {
        m_menu = nullptr;
        return false;
    }
    MakeIcon();
    m_bEnabled = true;
    return true;
}

void CTrayIcon::OnWatcherAnswered(bool answered)
{
    if (!m_bEnabled || m_icon)
        return; // removed meanwhile
    if (answered && TrayAvailable()) {
        MakeIcon();
        return;
    }
    std::fprintf(stderr, answered ? "gavelstrand: there is no notification area\n"
                                  : "gavelstrand: the notification area's watcher "
                                    "(org.kde.StatusNotifierWatcher) does not answer; "
                                    "the program goes on without a tray icon\n");
    m_bEnabled = false;
    m_menu = nullptr;
    emit unavailable();
}

void CTrayIcon::MakeIcon()
{
    m_icon = std::make_unique<QSystemTrayIcon>();
    // Image, tip and menu before the icon is shown: a host that reads the
    // item at once finds it complete.
    m_icon->setIcon(m_image);
    m_icon->setToolTip(m_tip);
    m_icon->setContextMenu(m_menu);
    connect(m_icon.get(), &QSystemTrayIcon::activated, this, &CTrayIcon::OnActivated);
    // A click closes the balloon: the next message may show.
    connect(m_icon.get(), &QSystemTrayIcon::messageClicked, this, &CTrayIcon::ShowNextMessage);
    m_icon->show();
}

bool CTrayIcon::SetIcon(const QIcon& icon)
{
    if (!m_bEnabled)
        return false;
    m_image = icon;
    if (m_icon)
        m_icon->setIcon(icon);
    return true;
}

bool CTrayIcon::SetTooltipText(const QString& tip)
{
    if (!m_bEnabled)
        return false;
    if (m_tip == tip)
        return true;
    m_tip = tip;
    if (m_icon)
        m_icon->setToolTip(tip);
    return true;
}

QString CTrayIcon::TooltipText() const
{
    return m_bEnabled ? m_tip : QString();
}

QIcon CTrayIcon::Icon() const
{
    return m_bEnabled ? m_image : QIcon();
}

void CTrayIcon::RemoveIcon()
{
    if (!m_bEnabled)
        return;
    if (m_icon)
        m_icon->hide();
    m_icon.reset();
    m_waitingMessages.clear();
    m_balloonTimer.stop();
    m_menu = nullptr;
    m_bEnabled = false;
}

bool CTrayIcon::ShowMessage(const QString& title, const QString& text)
{
    if (!m_icon)
        return false;
    if (StatusNotifierHostInUse()) {
        m_icon->showMessage(title, text, QSystemTrayIcon::Information);
        emit messageShown(title, text);
        return true;
    }
    m_waitingMessages.emplace_back(title, text);
    if (!m_balloonTimer.isActive())
        ShowNextMessage();
    return true;
}

void CTrayIcon::ShowNextMessage()
{
    m_balloonTimer.stop();
    if (!m_icon || m_waitingMessages.empty())
        return;
    const auto [title, text] = std::move(m_waitingMessages.front());
    m_waitingMessages.pop_front();
    m_icon->showMessage(title, text, QSystemTrayIcon::Information, kBalloonMs);
    m_balloonTimer.start(kBalloonMs);
    emit messageShown(title, text);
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
