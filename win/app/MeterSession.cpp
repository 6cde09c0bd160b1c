/*
 * Binds the Windows capture to the meter controller. The session serves both as the controller's
 * capture port and as the capture's listener. Counts from the capture go straight into the model
 * through OnTraffic and OnDatagram, and counter traffic also goes to the per-application usage.
 * News from the capture and history read errors are written to the log.
 */
#include "MeterSession.h"

#include "DurableFile.h"
#include "Elevation.h"
#include "KnownFolders.h"
#include "UsageChart.h"
#include "WinAsideBoxes.h"
#include "WinText.h"

namespace {

// Winsock for the raw sockets, when they can be had at all.
std::unique_ptr<CWinsockLayer> RawSocketLayer(bool elevated, HWND window)
{
    // Without elevation no layer is made at all; with elevation, a layer whose Winsock start fails
    // is dropped, and Open logs that case.
    if (!elevated)
        return nullptr;
    auto layer = std::make_unique<CWinsockLayer>(window, WM_SOCKETREAD);
    return layer->Started() ? std::move(layer) : nullptr;
}

} // namespace

// Members are built in declaration order: the stores, application usage, clock, timer, interface
// table and socket layer exist before m_capture and m_controller take references to them, and
// m_usageStore reads its path from the already built m_store.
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
                [&log](const std::string& line) { log.Write(line); }),
      m_controller(ControllerPorts{m_store, m_clock, m_wakeTimer, *this, &m_usageStore,
                                   &m_appUsage.Recorder(), [this] { return ReadHistory(); }})
{
    // The logging lambdas hold log by reference, so the log must outlive the session.
    m_store.SetNotice([&log](const std::string& line) { log.Write(line); });
    m_capture.SetAttribution(&m_appUsage.Attribution());
}

bool CMeterSession::Open(const CaptureChoice& choice)
{
    // Elevated with no socket layer means Winsock failed in RawSocketLayer; without elevation no
    // layer is expected, so nothing is logged.
    if (m_elevated && !m_sockets)
        m_log.Write("capture: Winsock 2.2 could not start; no raw sockets");
    m_interface = choice.strInterface;
    // Open reports success regardless of how the capture's start goes.
    m_capture.Start(choice);
    return true;
}

void CMeterSession::OnInterfacesChanged()
{
    m_capture.OnInterfacesChanged();
}

void CMeterSession::OnSocketRead(WPARAM socket)
{
    m_capture.OnSocketRead(IRawSocketLayer::Socket(socket));
}

void CMeterSession::Collect(CMeterModel&)
{
    // The capture hands its counts to the model through OnTraffic and
    // OnDatagram.
    m_capture.Collect();
    // EndRead follows the capture's Collect, so any traffic the collect passed to OnTraffic
    // reaches the application usage first.
    m_appUsage.EndRead();
}

void CMeterSession::Wake()
{
    // A window timer repeats; the model asks again when it wants to wake.
    m_wakeTimer.Stop();
    // The timer is stopped before OnWake, so that a new timer OnWake arms is not cancelled
    // afterwards.
    m_controller.OnWake();
}

void CMeterSession::SetChoice(const CaptureChoice& choice)
{
    // Only another interface starts the capture anew; the IP versions are
    // the model's to charge.
    if (choice.strInterface == m_interface)
        return;
    m_interface = choice.strInterface;
    m_capture.SetChoice(choice);
}

std::vector<std::string> CMeterSession::InterfaceNames()
{
    std::vector<std::string> names;
    for (const WinInterface& item : m_table.List())
        names.push_back(item.facts.name);
    return names;
}

CaptureNotes CMeterSession::Notes() const
{
    CaptureNotes notes;
    notes.about = m_capture.RawSocketNote();
    // Only the interface counters get the protocol and per-application notes; raw sockets get the
    // tip alone.
    if (Method() == CaptureMethod::RawSockets) {
        notes.tip = "원시 소켓으로 계측";
    } else {
        notes.tip = "인터페이스 카운터로 계측";
        notes.protocol = "인터페이스 카운터로 계측하므로 IPv4와 IPv6를 구분하지 않고 모두 셉니다.";
        notes.apps = kAppsNeedAdministrator;
    }
    return notes;
}

std::vector<ClosedPeriod> CMeterSession::ReadHistory() const
{
    std::string error;
    std::vector<ClosedPeriod> history = m_store.ReadHistory(error);
    // The log line is written, and whatever history was read is still returned.
    if (!error.empty())
        m_log.Write("usage window: the history file cannot be read: " + error);
    return history;
}

void CMeterSession::OnTraffic(uint64_t bytes, uint64_t datagrams, PacketDirection direction)
{
    CMeterModel& model = m_controller.Model();
    // The counters hold both IP versions: charged as whichever the choice counts.
    const IpVersion version = model.Settings().captureChoice.bIpv4 ? IpVersion::V4 : IpVersion::V6;
    model.OnDatagram(bytes, direction, version, datagrams);
    // Only counter traffic feeds the application usage here; raw datagrams go to the model alone.
    m_appUsage.OnCounterTraffic(bytes, datagrams, direction);
}

void CMeterSession::OnDatagram(uint32_t length, PacketDirection direction, IpVersion version)
{
    m_controller.Model().OnDatagram(length, direction, version);
}

void CMeterSession::OnInterfaceChanged(const std::string& name)
{
    // An empty name means no interface is being counted.
    m_log.Write(name.empty() ? std::string("capture: waiting for a network interface; nothing "
                                           "is counted meanwhile")
                             : "capture: counting on \"" + name + "\"");
}

void CMeterSession::OnAlert(const std::string& text)
{
    // Its line goes to the log; the box blocks nothing.
    ShowAlert(text);
}
