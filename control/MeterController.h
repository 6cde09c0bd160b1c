#pragma once

#include "CapturePort.h"
#include "MeterCommand.h"
#include "MeterListener.h"
#include "MeterModel.h"
#include "MeterWindow.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CAppUsageRecorder;
class IUsageStorage;

// What the controller works against, handed in by each system's program.
struct ControllerPorts
{
    IMeterStore& store;
    IMeterClock& clock;
    IMeterTimer& wakeTimer; // its owner calls CMeterController::OnWake
    ICapturePort& capture;
    IUsageStorage* usage = nullptr;        // the usage by the hour (none: not kept)
    CAppUsageRecorder* appUsage = nullptr; // the usage by application (none: not kept)
    // The closed periods of the history file for the usage window (none when
    // there is no file; a file that cannot be read is said by the reader).
    std::function<std::vector<ClosedPeriod>()> readHistory = {};
};

// The meter as both front ends run it: the model with its files, clock and
// capture; the menu's commands; showing, hiding and the exit; and what the
// window does when the model changes. It talks to the window through
// IMeterWindow only, so one policy holds on every system:
// - a failed save: a box that blocks nothing, and its line (the window's
//   boxes all leave one); writing again: a line;
// - an alert: the tray icon's notification, or without one a line;
// - problems with the kept files at start: a box, and a line each.
class CMeterController : private IMeterListener
{
public:
    explicit CMeterController(const ControllerPorts& ports);
    ~CMeterController() override;
    CMeterController(const CMeterController&) = delete;
    CMeterController& operator=(const CMeterController&) = delete;

    // The window that shows the meter (nullptr: none, e.g. while it is made
    // or after it is gone).
    void Attach(IMeterWindow* pWindow);

    // Restores the kept settings and measurement, shows and places the strip
    // as they say, opens the capture, resumes a running measurement and
    // reads the usage record. Problems with the files are said.
    void Start();

    // A menu command (also from the tray or the strip's own menu).
    void OnCommand(MeterCommand command);
    // The strip shown (a later start's request, a tray click, no tray icon
    // to bring a hidden one back); closing it only hides it.
    void ShowMeter();
    void CloseMeter();
    // A double click on the strip.
    void ToggleStartPause();
    // The update timer and the wake timer fired.
    void OnTick();
    void OnWake();
    // The user dropped the strip here (device pixels of the desktop): kept
    // for the next start.
    void StripDropped(int left, int top);
    // The session ends (logout, signals, shutdown): everything to disk now.
    void SaveNow();
    // Another start asked for the records: what the capture holds is counted
    // and everything kept is written now.
    void SaveRecords() { SaveNow(); }
    // The carrier's count (the usage window, a later start's --set-used):
    // returns why it was refused, empty when done.
    std::string ApplyUsedBytes(int64_t bytes);
    // The exit: saved, then the measurement stops for this run only (the
    // files keep it as it was), the capture closes and the window goes.
    void Exit();
    bool Exited() const { return m_bExited; }

    // The tray tip now: the fee, projection and notes, today's top
    // application and the capture's note.
    std::string TipText() const;
    // What the usage window shows now (the closed periods as last read).
    UsageView CurrentUsageView() const;

    CMeterModel& Model() { return m_model; }
    const CMeterModel& Model() const { return m_model; }
    ICapturePort& Capture() { return m_capture; }
    const CAppUsageRecorder* AppUsage() const { return m_pAppUsage; }

    // The open usage window follows the count at most this often.
    static constexpr int64_t kUsageRefreshMs = 5000;

private:
    // IMeterListener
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

    void SetMeterVisible(bool bVisible);
    void OpenSettings();
    void OpenUsage();
    void ReportProblems(const std::vector<std::string>& problems);
    void ReadClosedPeriods();
    // Gives the open usage window the view of now: at once when forced (the
    // history read anew), otherwise once kUsageRefreshMs have passed.
    void RefreshUsage(bool bForce);
    void Redraw();
    IMeterWindow& Window() { return m_pWindow ? *m_pWindow : m_nowhere; }

    // A window that shows nothing, while none is attached.
    class CNoWindow : public IMeterWindow
    {
        void SetShown(bool) override {}
        void Place() override {}
        void Redraw() override {}
        void SetOpacity(int) override {}
        void SetTopMost(bool) override {}
        void SetUpdateTimer(int) override {}
        void SetTip(const std::string&) override {}
        void ShowBox(const std::string&) override {}
        bool Notify(const std::string&, const std::string&) override { return false; }
        void Log(const std::string&) override {}
        std::optional<MeterSettings> OpenSettings(const MeterSettings&,
                                                  const SettingsContext&) override
        {
            return std::nullopt;
        }
        void OpenAbout(const std::string&) override {}
        bool RaiseUsage() override { return false; }
        void OpenUsage(const UsageView&) override {}
        bool IsUsageOpen() const override { return false; }
        void SetUsageView(const UsageView&) override {}
        void Close() override {}
    };

    IMeterClock& m_clock;
    ICapturePort& m_capture;
    CAppUsageRecorder* m_pAppUsage;
    std::function<std::vector<ClosedPeriod>()> m_readHistory;
    CMeterModel m_model;
    CNoWindow m_nowhere;
    IMeterWindow* m_pWindow = nullptr;
    std::vector<ClosedPeriod> m_closed; // as last read for the usage window
    int64_t m_usageDrawnMs = 0;         // on the steady clock
    bool m_bExited = false;
};
