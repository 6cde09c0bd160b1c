#pragma once

#include "MeterCommand.h"
#include "MeterModel.h"
#include "MeterSkin.h"
#include "MeterWindow.h"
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

class CDesktopSession;
class CDlgSetup;
class CMeterController;

// The meter strip: the program's main window. It draws the meter, carries
// the tray icon and its menu, runs the timers and dialogs, and passes the
// user's input to the controller of the session it is attached to; the
// controller tells it what to show (IMeterWindow). It owns no file and no
// capture.
class CMeterDlg : public QWidget, private IMeterWindow
{
    Q_OBJECT

public:
    // trayDesktop: what the tray icon is told of the desktop instead of
    // asking it (nullptr: it asks); it must outlive the window.
    explicit CMeterDlg(CDesktopSession& session, const TrayDesktop* trayDesktop = nullptr,
                       QWidget* pParent = nullptr);
    ~CMeterDlg() override;

    // Restores the kept settings and measurement, makes the window the strip
    // and opens everything. False when the tray icon could not be created
    // (the strip runs on without it).
    bool Init();

    CMeterModel& Model();
    const CMeterModel& Model() const;

    void PlaceNearTray();

    // Hands everything the capture counted so far to the model.
    void ReadCapture();

    bool IsSettingsOpen() const { return !m_pSetupDlg.isNull(); }

    // Menu commands and the requests to show the strip or end the program.
    void OnCommand(MeterCommand command);
    void OnShowMeter();
    void OnTrayExit();
    // Another start asked for the records (`gavelstrand --usage`): what the
    // capture holds is counted, and the measurement, usage.tsv and apps.tsv
    // are written now.
    void SaveRecords();
    // The carrier's count from the usage window.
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
    // IMeterWindow: what the controller has the window do.
    void SetShown(bool bShown) override;
    void Place() override;
    void Redraw() override { Draw(); }
    void SetOpacity(int nPercent) override;
    void SetTopMost(bool bTopMost) override;
    void SetUpdateTimer(int periodMs) override;
    void SetTip(const std::string& text) override;
    void MarkMenu() override;
    void ShowBox(const std::string& text) override;
    bool Notify(const std::string& title, const std::string& text) override;
    void Log(const std::string& line) override;
    std::optional<MeterSettings> OpenSettings(const MeterSettings& settings,
                                              const SettingsContext& context) override;
    void OpenAbout(const std::string& note) override;
    bool RaiseUsage() override;
    void OpenUsage(const UsageView& view) override;
    bool IsUsageOpen() const override;
    void SetUsageView(const UsageView& view) override;
    void ApplyBrake(int32_t nFee) override;
    void Close() override;

    // The brake's outcome, and "다시 연결" pressed in its box.
    void BrakeCut(int32_t nFee, const CutConnection& cut, const QString& error);
    void Reconnect(const CutConnection& cut);

    void ShowSystemMenu();

    CMeterController& m_controller;

public:
    // The menu is declared before the icon that carries it, so it outlives it.
    CTrayMenu m_trayMenu;
    CTrayIcon m_trayIcon;
    QIcon m_hIcon;
    CMeterSkin m_skin;

private:
    QTimer m_updateTimer;
    StripDragger m_dragger{this};
    QPointer<CDlgSetup> m_pSetupDlg;
    QPointer<CUsageDlg> m_pUsageDlg;
    bool m_bStarting = false; // Init runs: boxes are held back by the caller
    bool m_bDestroyed = false;
    std::unique_ptr<INetworkBrake> m_brake;
};
