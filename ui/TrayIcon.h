#pragma once

#include <QIcon>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>

#include <cstdint>
#include <functional>
#include <memory>

class CMeterDlg;

// Mouse messages that the tray reports, by their classic numbers.
constexpr unsigned WM_LBUTTONDBLCLK_CODE = 515;
constexpr unsigned WM_RBUTTONUP_CODE = 517;
constexpr int TRAY_TIP_MAX_BYTES = 63;

// The record kept for the icon: what was last handed to the tray.
struct TrayIconData
{
    uint32_t cbSize = 0;
    CMeterDlg* hWnd = nullptr;
    unsigned uID = 0;
    unsigned uFlags = 0;
    unsigned uCallbackMessage = 0;
    QIcon hIcon;
    char szTip[64] = {};
};
constexpr unsigned NIF_MESSAGE = 1;
constexpr unsigned NIF_ICON = 2;
constexpr unsigned NIF_TIP = 4;

// Cuts a tip to at most 63 bytes of UTF-8 without splitting a character.
QByteArray CutTipText(const QString& tip);

// The notification-area icon. Its right-button release opens the popup menu and
// its double click brings the strip back.
class CTrayIcon : public QObject
{
    Q_OBJECT

public:
    CTrayIcon();
    ~CTrayIcon() override;

    bool Create(CMeterDlg* pOwner, unsigned nCallbackMessage, const QString& tip, const QIcon& icon,
                unsigned nId);
    bool SetIcon(int nResourceId);
    bool SetIcon(const QIcon& icon);
    void RemoveIcon();
    // Replaces the tooltip (cut to 63 bytes) when it differs.
    bool SetTip(const QString& tip);
    // A desktop notification from the icon; false without an icon.
    bool ShowMessage(const QString& title, const QString& text);

    // wParam: the icon identifier; lParam: the mouse message in its low 16 bits.
    virtual intptr_t OnTrayNotification(uintptr_t wParam, intptr_t lParam);

    // Whether a notification area exists; QSystemTrayIcon's answer unless a
    // test decides.
    static void SetTrayAvailableProbe(std::function<bool()> probe);

    bool m_bEnabled = false;
    bool m_bHidden = false;
    TrayIconData m_nid;
    CMeterDlg* m_pOwnerWnd = nullptr;

private:
    void OnActivated(QSystemTrayIcon::ActivationReason reason);

    std::unique_ptr<QSystemTrayIcon> m_icon;
};
