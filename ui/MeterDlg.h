#pragma once

#include "MeterKeeper.h"
#include "MeterRecord.h"
#include "MeterSkin.h"
#include "StripDragger.h"
#include "TrayIcon.h"
#include "TrayMenu.h"
#include "UsageDlg.h"

#include <QImage>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <memory>

class CCapture;
class CDlgSetup;
class ICaptureBackend;
class QSocketNotifier;

// The meter strip: the program's main window. It holds the meter record, the
// capture, the packet analyzer and the tray icon, and every event of the
// program passes through it.
class CMeterDlg : public QWidget, private IMeterHost, public CMeterRecord
{
    Q_OBJECT

public:
    explicit CMeterDlg(std::unique_ptr<ICaptureBackend> backend, QWidget* pParent = nullptr);
    ~CMeterDlg() override;

    // Makes the window the strip and opens everything; 1, or -1 when the tray
    // icon could not be created (the strip runs on without it).
    int OnInitDialog();

    void SetTransparency(int nPercent);
    void SetTopMost(int bTopMost);
    void PlaceNearTray();

    // Opens the capture on the interface the user chose (automatic at first).
    int OpenCapture();
    intptr_t OnSocketRead(uintptr_t wParam = 0, intptr_t lParam = 0);
    // The watched interface's address, from the interface list.
    std::string GetLocalAddress() const;
    // Makes the capture follow a changed m_captureChoice.
    void FollowCaptureChoice();
    const CCapture& Capture() const { return *m_capture; }

    bool IsSettingsOpen() const { return !m_pSetupDlg.isNull(); }

    // Menu commands and the tray icon's request to show the strip.
    void OnCommand(int nId);
    void OnShowMeter();
    void OnTrayShowMeter();
    void OnTrayExit();
    void OnTraySettings();
    // Opens the usage window (or brings it to the front).
    void OnTrayUsage();
    CUsageDlg* UsageWindow() const { return m_pUsageDlg; }
    void OnClose();
    void OnTimer();
    void OnLButtonDblClk();
    void OnRButtonUp();
    void OnAboutBox();

    // The strip as it would be drawn now.
    QImage ComposeNow() const;

    // The tray tip: "Gavelstrand", the current fee with the fee projected for
    // the period's end while a measurement is on, and that of the last closed
    // period.
    QString TrayTipText() const;
    void UpdateTrayTip();
    // Alerts and period ends reach the user through the tray icon.
    void OnKeeperAlert(const QString& title, const QString& text);

    // The menu is declared before the icon that carries it, so it outlives it.
    CTrayMenu m_trayMenu{*this};
    CTrayIcon m_trayIcon;
    QIcon m_hIcon;
    CMeterSkin m_skin;
    CMeterKeeper m_keeper{*this};

signals:
    // The exit command has destroyed the window: the program ends.
    void windowDestroyed();

protected:
    // Draws the strip now (tick, stop).
    virtual void Draw();

    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // IMeterHost: timer 0, the immediate redraw and reading the capture.
    void SetUpdateTimer(int periodMs) override;
    void KillUpdateTimer() override;
    void RedrawNow() override;
    void CollectTraffic() override;
    void CountedTraffic(uint64_t bytes, uint64_t datagrams, PacketDirection direction,
                        bool bCharged) override;

    void ShowSystemMenu();
    void CloseCapture();

    std::unique_ptr<CCapture> m_capture;
    QSocketNotifier* m_pNotifier = nullptr;
    QSocketNotifier* m_pInterfaceNotifier = nullptr;
    QTimer m_updateTimer;
    StripDragger m_dragger{this};
    QPointer<CDlgSetup> m_pSetupDlg;
    QPointer<CUsageDlg> m_pUsageDlg;
    bool m_bDestroyed = false;
};
