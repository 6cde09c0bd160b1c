#include "MeterController.h"

#include "AppUsageHistory.h"
#include "MeterCommands.h"
#include "TrayTip.h"
#include "UsageProjection.h"

#include <algorithm>

CMeterController::CMeterController(const ControllerPorts& ports)
    : m_clock(ports.clock), m_capture(ports.capture), m_pAppUsage(ports.appUsage),
      m_readHistory(ports.readHistory), m_model(ports.store, ports.clock, ports.wakeTimer)
{
    m_model.SetListener(this);
    if (ports.usage)
        m_model.KeepUsage(*ports.usage);
    // The usage by application counts what the usage record counts and is
    // written when it is.
    if (m_pAppUsage && m_model.Usage())
        m_model.Usage()->SetCompanion(
            [this](HourNumber hour, const UsageCounts& counts) {
                m_pAppUsage->OnCounted(hour, counts);
            },
            [this](DayNumber today) {
                if (const std::optional<std::string> error = m_pAppUsage->Flush(today))
                    Window().Log("cannot write the usage by application: " + *error);
            });
}

CMeterController::~CMeterController()
{
    m_model.SetListener(nullptr);
}

void CMeterController::Attach(IMeterWindow* pWindow)
{
    m_pWindow = pWindow;
}

void CMeterController::ReportProblems(const std::vector<std::string>& problems)
{
    if (problems.empty())
        return;
    std::string text;
    for (const std::string& problem : problems) {
        text += (text.empty() ? "" : "\n\n") + problem;
        std::string line = problem;
        std::replace(line.begin(), line.end(), '\n', ' ');
        Window().Log(line);
    }
    Window().ShowBox(text);
}

void CMeterController::Start()
{
    // The kept settings and measurement first: the strip, the capture and the
    // timer all follow them.
    ReportProblems(m_model.RestoreAtStart());
    // The usage by application is a breakdown only: its problems are lines,
    // and the file is moved aside by the load when it is unusable. It is
    // small, so it is read before the capture opens.
    if (m_pAppUsage)
        for (const std::string& problem : m_pAppUsage->Load(DayOfSeconds(m_clock.LocalMs() / 1000)))
            Window().Log(problem);
    const MeterSettings& settings = m_model.Settings();
    // Shown unless it was hidden when the program last ended; then where the
    // user last dropped it, or by the tray.
    if (settings.bMeterVisible)
        Window().SetShown(true);
    Window().Place();
    Window().SetOpacity(settings.nTransparency);
    Window().SetTopMost(settings.bTopMost != 0);

    m_capture.Open(settings.captureChoice);
    // A measurement that was running when the program ended goes on counting.
    if (m_model.RunState() == RUN_RUNNING)
        m_model.StartUpdateTimer();
    // The usage record only now: a large one takes a while, and the capture
    // counts meanwhile.
    ReportProblems(m_model.LoadUsage());
    Window().MarkMenu();
}

void CMeterController::OnCommand(MeterCommand command)
{
    if (m_bExited)
        return;
    switch (command) {
    case MeterCommand::ShowMeter:
        SetMeterVisible(!m_model.Settings().bMeterVisible);
        break;
    case MeterCommand::Exit:
        Exit();
        return;
    case MeterCommand::Settings:
        OpenSettings();
        break;
    case MeterCommand::Usage:
        OpenUsage();
        break;
    case MeterCommand::About:
        Window().OpenAbout(m_capture.Notes().about);
        break;
    default:
        RunMeterCommand(m_model, command);
        break;
    }
    // Hosts that read the menu over D-Bus see the new marks at once.
    if (!m_bExited)
        Window().MarkMenu();
}

void CMeterController::SetMeterVisible(bool bVisible)
{
    Window().SetShown(bVisible);
    m_model.SetMeterVisible(bVisible);
}

void CMeterController::ShowMeter()
{
    if (m_bExited)
        return;
    SetMeterVisible(true);
    Window().MarkMenu();
}

void CMeterController::CloseMeter()
{
    if (m_bExited)
        return;
    SetMeterVisible(false);
    Window().MarkMenu();
}

void CMeterController::ToggleStartPause()
{
    if (m_bExited)
        return;
    m_model.ToggleStartPause();
    Window().MarkMenu();
}

void CMeterController::OpenSettings()
{
    // The dialog's edits go to the settings as they are when it is confirmed:
    // the speed may have changed while it ran.
    const std::optional<MeterSettings> confirmed = Window().OpenSettings(
        m_model.Settings(), SettingsContext{m_capture.InterfaceNames(), m_capture.Notes().protocol,
                                            [this] { return m_model.Settings(); }});
    if (!confirmed || m_bExited)
        return;
    // The model charges what was counted under the old ones, tells us
    // (SettingsChanged) and stops a running measurement.
    m_model.ApplySettings(*confirmed);
}

void CMeterController::OpenUsage()
{
    if (Window().RaiseUsage())
        return;
    if (!m_model.Usage()) {
        Window().ShowBox("사용량 기록이 없어 보여 드릴 수 없습니다.");
        return;
    }
    // Everything counted so far shows.
    m_capture.Collect(m_model);
    ReadClosedPeriods();
    m_usageDrawnMs = m_clock.SteadyMs();
    Window().OpenUsage(CurrentUsageView());
}

void CMeterController::ReadClosedPeriods()
{
    std::vector<ClosedPeriod> history;
    if (m_readHistory)
        history = m_readHistory();
    // Periods still waiting for their line show as closed all the same.
    m_closed = ShownClosedPeriods(std::move(history), m_model.State().pendingHistory);
}

UsageView CMeterController::CurrentUsageView() const
{
    const CUsageRecorder* usage = m_model.Usage();
    if (!usage)
        return {};
    const MeterState& state = m_model.State();
    UsageView view = MakeUsageView(usage->History(), m_model.Settings(), state.nUnits,
                                   state.nPeriodStart, m_clock.LocalMs() / 1000, m_closed);
    view.budgetToday = m_model.TodaysAllowance();
    if (m_pAppUsage) {
        view.periodApps = m_pAppUsage->History().ByApp(view.period.first, view.period.end);
        view.todayApps = m_pAppUsage->History().ByApp(view.today, view.today + 1);
    }
    return view;
}

void CMeterController::RefreshUsage(bool bForce)
{
    // Closed, the window costs nothing: no view is made, nothing is read.
    if (m_bExited || !Window().IsUsageOpen())
        return;
    const int64_t now = m_clock.SteadyMs();
    if (!bForce && now - m_usageDrawnMs < kUsageRefreshMs)
        return;
    m_usageDrawnMs = now;
    // A command may have ended a measurement into the history: read anew then.
    if (bForce)
        ReadClosedPeriods();
    Window().SetUsageView(CurrentUsageView());
}

std::string CMeterController::ApplyUsedBytes(int64_t bytes)
{
    m_capture.Collect(m_model);
    const std::string refused = m_model.SetUsedBytes(bytes);
    Window().SetTip(TipText());
    RefreshUsage(true);
    return refused;
}

std::string CMeterController::TipText() const
{
    const DayNumber today = DayOfSeconds(m_clock.LocalMs() / 1000);
    std::string tip = m_pAppUsage
                          ? ::TrayTipText(m_model, m_pAppUsage->History().ByApp(today, today + 1))
                          : ::TrayTipText(m_model);
    const std::string note = m_capture.Notes().tip;
    if (!note.empty())
        tip += "\n" + note;
    return tip;
}

void CMeterController::OnTick()
{
    if (!m_bExited)
        m_model.OnUpdateTick();
}

void CMeterController::OnWake()
{
    m_model.OnWake();
}

void CMeterController::StripDropped(int left, int top)
{
    m_model.DropStripAt(left, top);
}

void CMeterController::SaveNow()
{
    m_model.SaveNow(); // what the capture holds first
}

void CMeterController::Exit()
{
    if (m_bExited)
        return;
    // The measurement is kept as it stands; the stop below ends only this run.
    m_model.SaveAndFreeze();
    m_model.StopMeasuring();
    m_bExited = true;
    Window().SetUpdateTimer(0);
    m_capture.Close();
    // Destroying the window ends the program.
    Window().Close();
}

void CMeterController::Redraw()
{
    if (m_bExited)
        return;
    Window().Redraw();
    Window().SetTip(TipText());
}

void CMeterController::CollectTraffic()
{
    // The in-kernel counters wake nobody: what they counted is read on demand.
    m_capture.Collect(m_model);
}

void CMeterController::RunStateChanged(int32_t)
{
    Redraw();
    RefreshUsage(true);
    if (!m_bExited)
        Window().MarkMenu();
}

void CMeterController::FeeChanged(int32_t)
{
    Redraw();
    // Each tick says so while counting: the window follows, at a bounded cost.
    RefreshUsage(false);
}

void CMeterController::SettingsChanged(const MeterSettings& before)
{
    const MeterSettings& now = m_model.Settings();
    if (now.nTransparency != before.nTransparency)
        Window().SetOpacity(now.nTransparency);
    if (now.bTopMost != before.bTopMost)
        Window().SetTopMost(now.bTopMost != 0);
    if (now.captureChoice != before.captureChoice)
        m_capture.SetChoice(now.captureChoice);
    // The tip speaks of the budget and the free hours.
    if (!m_bExited)
        Window().SetTip(TipText());
    RefreshUsage(true);
}

void CMeterController::UpdateTimerChanged(int periodMs)
{
    Window().SetUpdateTimer(m_bExited ? 0 : periodMs);
}

void CMeterController::Alert(const std::string& title, const std::string& text)
{
    // Without a notification area the alert still leaves a trace.
    if (!Window().Notify(title, text))
        Window().Log(text);
}

void CMeterController::PeriodClosed(const ClosedPeriod&)
{
    Redraw();
    // The new period begins, and the history holds one more.
    RefreshUsage(true);
}

void CMeterController::ApplyBrake(int32_t nFee)
{
    Window().ApplyBrake(nFee);
}

void CMeterController::SaveFailed(const std::string& text)
{
    // Said once per run of failures, in a box that stops nothing.
    Window().ShowBox(text);
}

void CMeterController::SaveRecovered(const std::string& text)
{
    Window().Log(text);
}
