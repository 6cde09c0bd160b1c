#include "MeterSession.h"

#include "Budget.h"
#include "DurableFile.h"
#include "Elevation.h"
#include "KnownFolders.h"
#include "WinAsideBoxes.h"
#include "WinText.h"

#include <algorithm>

namespace {

// Winsock for the raw sockets, when they can be had at all.
std::unique_ptr<CWinsockLayer> RawSocketLayer(bool elevated, HWND window)
{
    if (!elevated)
        return nullptr;
    auto layer = std::make_unique<CWinsockLayer>(window, WM_SOCKETREAD);
    return layer->Started() ? std::move(layer) : nullptr;
}

} // namespace

CMeterSession::CMeterSession(HWND messageWindow, UINT_PTR wakeTimerId, const CEventLog& log,
                             CKeptFiles store)
    : m_window(messageWindow), m_log(log), m_store(std::move(store)),
      m_usageStore(DiskFiles(), m_store.Paths().usage,
                   [&log](const std::string& line) { log.Write(line); }),
      m_appUsageStore(DiskFiles(), m_store.Paths().apps,
                      [&log](const std::string& line) { log.Write(line); }),
      m_wakeTimer(messageWindow, wakeTimerId), m_elevated(IsElevated()),
      m_sockets(RawSocketLayer(m_elevated, messageWindow)),
      m_capture(m_table, m_sockets.get(), *this,
                [&log](const std::string& line) { log.Write(line); })
{
    m_store.SetNotice([&log](const std::string& line) { log.Write(line); });
    // Read in Start, after the capture: its problems join the start-up message.
    m_model.KeepUsage(m_usageStore);
    // The usage by application counts what the usage record counts and is
    // written when it is.
    m_model.Usage()->SetCompanion(
        [this](HourNumber hour, const UsageCounts& counts) { m_appUsage.OnCounted(hour, counts); },
        [this](DayNumber today) {
            if (const std::optional<std::string> error = m_appUsage.Flush(today))
                m_log.Write("cannot write the usage by application: " + *error);
        });
    m_capture.SetAttribution(&m_appUsage.Attribution());
}

std::vector<std::string> CMeterSession::Start()
{
    std::vector<std::string> problems = m_model.RestoreAtStart();
    if (m_elevated && !m_sockets)
        m_log.Write("capture: Winsock 2.2 could not start; no raw sockets");
    m_capture.Start(m_model.Settings().captureChoice);
    // The usage record only once counting goes on: a large one takes a while.
    for (std::string& problem : m_model.LoadUsage())
        problems.push_back(std::move(problem));
    // A breakdown only: its problems go to the log (the file is moved aside
    // by the load when it is unusable).
    const int64_t now = m_clock.LocalMs() / 1000;
    for (const std::string& problem : m_appUsage.Load(DayOfSeconds(now)))
        m_log.Write(problem);
    return problems;
}

void CMeterSession::OnInterfacesChanged()
{
    m_capture.OnInterfacesChanged();
}

void CMeterSession::OnSocketRead(WPARAM socket)
{
    m_capture.OnSocketRead(IRawSocketLayer::Socket(socket));
}

void CMeterSession::CollectTraffic()
{
    m_capture.Collect();
    m_appUsage.EndRead();
}

void CMeterSession::Wake()
{
    // A window timer repeats; the model asks again when it wants to wake.
    m_wakeTimer.Stop();
    m_model.OnWake();
}

void CMeterSession::OnSaveNow()
{
    // What the counters saw until now belongs in what the window saves next.
    CollectTraffic();
    m_model.CalcFee();
}

void CMeterSession::OnSettingsChanged(const MeterSettings& before)
{
    const CaptureChoice& now = m_model.Settings().captureChoice;
    if (now.strInterface == before.captureChoice.strInterface)
        return;
    // Another interface: what was counted on the old one is already charged.
    m_capture.SetChoice(now);
}

std::vector<std::string> CMeterSession::InterfaceNames()
{
    std::vector<std::string> names;
    for (const WinInterface& item : m_table.List())
        names.push_back(item.facts.name);
    return names;
}

std::string CMeterSession::ProtocolNote()
{
    if (Method() == CaptureMethod::RawSockets)
        return {};
    return "인터페이스 카운터로 계측하므로 IPv4와 IPv6를 구분하지 않고 모두 셉니다.";
}

std::string CMeterSession::TipNote()
{
    return Method() == CaptureMethod::RawSockets ? "원시 소켓으로 계측"
                                                 : "인터페이스 카운터로 계측";
}

std::string CMeterSession::AboutNote()
{
    return m_capture.RawSocketNote();
}

std::optional<UsageView> CMeterSession::CurrentUsage()
{
    const CUsageRecorder* usage = m_model.Usage();
    if (!usage)
        return std::nullopt;
    // Everything counted so far shows.
    OnSaveNow();
    // The closed periods as kept, those still waiting for their line too.
    std::string error;
    std::vector<ClosedPeriod> history = m_store.ReadHistory(error);
    if (!error.empty())
        m_log.Write("usage window: the history file cannot be read: " + error);
    const MeterState& state = m_model.State();
    UsageView view = MakeUsageView(usage->History(), m_model.Settings(), state.nUnits,
                                   state.nPeriodStart, m_clock.LocalMs() / 1000,
                                   ShownClosedPeriods(std::move(history), state.pendingHistory));
    view.budgetToday = m_model.TodaysAllowance();
    view.periodApps = m_appUsage.History().ByApp(view.period.first, view.period.end);
    view.todayApps = TodayApps();
    return view;
}

AppUsageView CMeterSession::CurrentApps(const UsageView& view)
{
    AppUsageView apps;
    const DayNumber last = std::clamp(view.today, view.period.first, view.period.end - 1);
    apps.period = m_appUsage.History().ByApp(view.period.first, last + 1);
    if (Method() != CaptureMethod::RawSockets)
        apps.note = kAppsNeedAdministrator;
    return apps;
}

std::map<std::string, UsageCounts> CMeterSession::TodayApps()
{
    const DayNumber today = DayOfSeconds(m_clock.LocalMs() / 1000);
    return m_appUsage.History().ByApp(today, today + 1);
}

void CMeterSession::OnTraffic(uint64_t bytes, uint64_t datagrams, PacketDirection direction)
{
    // The counters hold both IP versions: charged as whichever the choice counts.
    const IpVersion version =
        m_model.Settings().captureChoice.bIpv4 ? IpVersion::V4 : IpVersion::V6;
    m_model.OnDatagram(bytes, direction, version, datagrams);
    m_appUsage.OnCounterTraffic(bytes, datagrams, direction);
}

void CMeterSession::OnDatagram(uint32_t length, PacketDirection direction, IpVersion version)
{
    m_model.OnDatagram(length, direction, version);
}

void CMeterSession::OnInterfaceChanged(const std::string& name)
{
    m_log.Write(name.empty() ? std::string("capture: waiting for a network interface; nothing "
                                           "is counted meanwhile")
                             : "capture: counting on \"" + name + "\"");
}

void CMeterSession::OnAlert(const std::string& text)
{
    // Its line goes to the log; the box blocks nothing.
    ShowAlert(text);
}
