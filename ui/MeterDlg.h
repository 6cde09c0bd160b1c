#pragma once

#include "AppUsageHistory.h"
#include "DurableFile.h"
#include "KeptUsageFile.h"
#include "LocalClock.h"
#include "MeterCommand.h"
#include "MeterModel.h"
#include "MeterSkin.h"
#include "NetworkBrake.h"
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

// The meter strip: the program's main window. It holds the meter model with
// its files and clock, the capture and the tray icon, shows the model and
// passes the user's commands to it; the model tells it what changed.
class CMeterDlg : public QWidget, private IMeterListener
{
    Q_OBJECT

public:
    explicit CMeterDlg(std::unique_ptr<ICaptureBackend> backend, QWidget* pParent = nullptr);
    ~CMeterDlg() override;

    // Restores the kept settings and measurement, makes the window the strip
    // and opens everything. False when the tray icon could not be created
    // (the strip runs on without it).
    bool Init();

    CMeterModel& Model() { return m_model; }
    const CMeterModel& Model() const { return m_model; }

    void SetTransparency(int nPercent);
    void SetTopMost(int bTopMost);
    void PlaceNearTray();

    // Opens the capture on the interface the user chose (automatic at first).
    bool OpenCapture();
    // Hands everything the capture counted so far to the model.
    void ReadCapture();
    const CCapture& Capture() const { return *m_capture; }

    bool IsSettingsOpen() const { return !m_pSetupDlg.isNull(); }

    // Menu commands and the tray icon's request to show the strip.
    void OnCommand(MeterCommand command);
    void OnShowMeter();
    void OnTrayShowMeter();
    void OnTrayExit();
    void OnTraySettings();
    // Another start asked for the records (`gavelstrand --usage`): what the
    // capture holds is counted, and the measurement, usage.tsv and apps.tsv
    // are written now.
    void SaveRecords();
    // Opens the usage window (or brings it to the front). While it is open it
    // follows the count: at each change the model reports, at most once in
    // this time.
    void OnTrayUsage();
    // The carrier's count from the usage window (or the command line).
    void OnUsedReported(qint64 bytes);
    // The same for a later start's --set-used: returns why it was refused
    // (empty: done), for that start to say.
    std::string ApplyUsedBytes(qint64 bytes);
    CUsageDlg* UsageWindow() const { return m_pUsageDlg; }
    static constexpr int64_t kUsageRefreshMs = 5000;
    void OnClose();
    void OnTimer();
    void OnLButtonDblClk();
    void OnRButtonUp();
    void OnAboutBox();

    // What cuts the connection when the brake acts (tests put in a fake).
    void SetNetworkBrake(std::unique_ptr<INetworkBrake> brake) { m_brake = std::move(brake); }

    // The strip as it would be drawn now.
    QImage ComposeNow() const;

    // The tray tip: "Gavelstrand", the current fee with the fee projected for
    // the period's end while a measurement is on, and that of the last closed
    // period.
    QString TrayTipText() const;
    void UpdateTrayTip();

signals:
    // The exit command has destroyed the window: the program ends.
    void windowDestroyed();
    // An allowance alert or a period end for the user.
    void alert(const QString& title, const QString& text);

protected:
    // Draws the strip now.
    virtual void Draw();

    void paintEvent(QPaintEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    // IMeterListener: what the model tells the window.
    void CollectTraffic() override;
    void RunStateChanged(int32_t nRunState) override;
    void FeeChanged(int32_t nFee) override;
    void SettingsChanged(const MeterSettings& before) override;
    void UpdateTimerChanged(int periodMs) override;
    void Alert(const std::string& title, const std::string& text) override;
    void PeriodClosed(const ClosedPeriod& period) override;
    void ApplyBrake(int32_t nFee) override;
    void SaveFailed(const std::string& text) override;
    void SaveRecovered(const std::string& text) override;

    // The brake's outcome, and "다시 연결" pressed in its box.
    void BrakeCut(int32_t nFee, const CutConnection& cut, const QString& error);
    void Reconnect(const CutConnection& cut);

    void ShowSystemMenu();
    // What the usage window shows now; the closed periods are read from the
    // history file.
    UsageView CurrentUsageView(std::vector<ClosedPeriod> closed) const;
    std::vector<ClosedPeriod> ReadClosedPeriods() const;
    // Gives the open usage window the view of now: at once when forced,
    // otherwise once kUsageRefreshMs have passed since it was last drawn.
    void RefreshUsageWindow(bool bForce);
    void CloseCapture();
    void SetMeterVisible(bool bVisible);

    // The model and what it works against come first: the menu reads it.
    CKeptFiles m_store{DiskFiles(), DefaultKeptPaths()};
    CKeptUsageFile m_usageStore{DiskFiles(), m_store.Paths().usage};
    // The usage by application, kept beside it and written with it.
    CKeptUsageFile m_appUsageStore{DiskFiles(), m_store.Paths().apps};
    CAppUsageRecorder m_appUsage{m_appUsageStore};
    CLocalClock m_clock;
    CWakeTimer m_wakeTimer;
    CMeterModel m_model;

public:
    // The menu is declared before the icon that carries it, so it outlives it.
    CTrayMenu m_trayMenu{m_model};
    CTrayIcon m_trayIcon;
    QIcon m_hIcon;
    CMeterSkin m_skin;

private:
    std::unique_ptr<CCapture> m_capture;
    QSocketNotifier* m_pNotifier = nullptr;
    QSocketNotifier* m_pInterfaceNotifier = nullptr;
    QTimer m_updateTimer;
    StripDragger m_dragger{this};
    QPointer<CDlgSetup> m_pSetupDlg;
    QPointer<CUsageDlg> m_pUsageDlg;
    int64_t m_usageDrawnMs = 0; // on the steady clock
    bool m_bDestroyed = false;
    std::unique_ptr<INetworkBrake> m_brake;
};
