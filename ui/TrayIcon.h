#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <utility>

class QMenu;

// What a tray icon is told of the desktop instead of asking it (tests): each
// answer that is set replaces the system's.
struct TrayDesktop
{
    // Whether a notification area exists (QSystemTrayIcon's answer, after the
    // StatusNotifierItem watcher's, when unset).
    std::function<bool()> trayAvailable;
    // Whether the host is a StatusNotifierItem host, which reports no double
    // click (the session bus's answer when unset).
    std::function<bool()> statusNotifier;
};

// The notification-area icon. It carries the popup menu (the tray host, or Qt
// on a classic tray, opens it) and reports a request to bring the strip back.
class CTrayIcon : public QObject
{
    Q_OBJECT

public:
    // desktop: answers given instead of the system's (nullptr: none); it
    // must outlive the icon.
    explicit CTrayIcon(const TrayDesktop* desktop = nullptr);
    ~CTrayIcon() override;

    // Adds the icon with its image, tip and menu (not owned, must outlive the
    // icon). False when there is no notification area: nothing is shown then.
    // With a StatusNotifierItem watcher on the session bus, Qt's own calls to
    // it wait up to 25 s each; the watcher is asked first without waiting, and
    // the icon appears once it answers. One that does not answer within a
    // second leaves the program without an icon: unavailable() says so.
    bool Create(const QIcon& icon, const QString& tip, QMenu* menu);
    bool SetIcon(const QIcon& icon);
    // The tip; unchanged text is not sent again.
    bool SetTooltipText(const QString& tip);
    QString TooltipText() const;
    void RemoveIcon();
    bool IsEnabled() const { return m_bEnabled; }
    QIcon Icon() const;
    QSystemTrayIcon* Handle() const { return m_icon.get(); }
    // A desktop notification from the icon; false without an icon. A
    // StatusNotifierItem host passes each to the notification service, which
    // keeps them all. A plain tray shows one balloon at a time and a new one
    // replaces the one on screen, so there a message waits in turn: the next
    // shows when the balloon on screen is clicked away or its time is up.
    bool ShowMessage(const QString& title, const QString& text);
    // How long a balloon of a plain tray stands.
    static constexpr int kBalloonMs = 10000;

    // What the host reported: a context request opens the menu unless it is
    // open already; a double click, or the activation of a host that never
    // reports one, asks for the strip.
    void OnActivated(QSystemTrayIcon::ActivationReason reason);

signals:
    void showMeterRequested();
    // The icon that Create() promised cannot be shown after all.
    void unavailable();
    // A message was handed to the tray host or notification service just now.
    void messageShown(const QString& title, const QString& text);

private:
    void MakeIcon();
    bool TrayDecided() const { return m_desktop && m_desktop->trayAvailable; }
    bool TrayAvailable() const;
    bool StatusNotifierHostInUse() const;
    void OnWatcherAnswered(bool answered);
    void ShowNextMessage();

    const TrayDesktop* m_desktop;
    bool m_bEnabled = false;
    QIcon m_image; // kept while the watcher has not answered yet
    QString m_tip;
    QMenu* m_menu = nullptr;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    // A plain tray's messages that wait for the balloon on screen to go.
    std::deque<std::pair<QString, QString>> m_waitingMessages;
    QTimer m_balloonTimer; // runs while a balloon stands
};
