#include "MeterSession.h"

#include "Elevation.h"
#include "WinText.h"

CMeterSession::CMeterSession(HWND window, UINT_PTR timerId, const CEventLog& log, CStateFiles files)
    : m_window(window), m_timerId(timerId), m_log(log), m_files(std::move(files))
{
}

void CMeterSession::Start()
{
    MeterState state;
    const StateLoad load = m_files.Load(m_record.m_nUnitSize, state);
    if (load.outcome == StateLoad::Loaded)
        m_record.RestoreState(state);
    else if (load.outcome == StateLoad::Refused)
        m_log.Write("state: " + Narrow(m_files.StatePath()) + " could not be used (" +
                    (load.parse.detail.empty() ? Narrow(load.fileError) : load.parse.detail) +
                    "), moved to " + Narrow(load.movedTo));
    m_saved = m_record.State();
    if (IsElevated() && OpenRawSockets()) {
        m_log.Write("capture: counting every datagram through raw sockets");
    } else {
        m_raw.reset();
        m_log.Write("capture: counting from the interface counters (IPv4 and IPv6 together)");
        m_capture.Open(m_record.m_captureChoice);
    }
    if (m_record.m_nRunState == RUN_RUNNING)
        m_record.StartUpdateTimer();
}

bool CMeterSession::OpenRawSockets()
{
    m_sockets = std::make_unique<CWinsockLayer>(m_window, WM_SOCKETREAD);
    if (!m_sockets->Started())
        return false;
    m_raw = std::make_unique<CRawCapture>(*m_sockets, *this);
    const std::optional<WinInterface> chosen =
        ChooseWinInterface(m_table, m_record.m_captureChoice);
    m_rawAddresses = chosen ? chosen->addresses : std::vector<IpAddress>();
    if (m_raw->Open(m_rawAddresses)) {
        OnInterfaceChanged(chosen->facts.name);
        return true;
    }
    // Refused (wine, a policy): the counters count instead.
    m_log.Write("capture: raw sockets refused");
    return false;
}

void CMeterSession::OnInterfacesChanged()
{
    if (!m_raw) {
        m_capture.OnInterfacesChanged();
        return;
    }
    const std::optional<WinInterface> chosen =
        ChooseWinInterface(m_table, m_record.m_captureChoice);
    const std::vector<IpAddress> addresses = chosen ? chosen->addresses : std::vector<IpAddress>();
    if (addresses == m_rawAddresses)
        return;
    m_rawAddresses = addresses;
    if (m_raw->Open(addresses))
        OnInterfaceChanged(chosen->facts.name);
    else
        OnInterfaceChanged({});
}

void CMeterSession::OnSocketRead(WPARAM socket)
{
    if (m_raw)
        m_raw->OnReadable(IRawSocketLayer::Socket(socket));
}

void CMeterSession::CollectTraffic()
{
    // Raw sockets hand over each datagram as it comes: nothing waits here.
    if (!m_raw)
        m_capture.Collect();
}

void CMeterSession::Tick()
{
    CollectTraffic();
    m_record.CalcFee();
    if (!(m_record.State() == m_saved))
        Save();
}

void CMeterSession::Save()
{
    const MeterState now = m_record.State();
    std::wstring error;
    if (m_files.Save(now, &error)) {
        m_saved = now;
        if (m_saveFailed)
            m_log.Write("state: kept again in " + Narrow(m_files.StatePath()));
        m_saveFailed = false;
    } else if (!m_saveFailed) {
        m_saveFailed = true;
        m_log.Write("state: cannot keep the measurement: " + Narrow(error));
    }
}

void CMeterSession::OnTraffic(uint64_t bytes, PacketDirection direction)
{
    // The counters hold both IP versions: charged as whichever the choice counts.
    const IpVersion version = m_record.m_captureChoice.bIpv4 ? IpVersion::V4 : IpVersion::V6;
    m_record.OnDatagram(bytes, direction, version);
}

void CMeterSession::OnDatagram(uint32_t length, PacketDirection direction, IpVersion version)
{
    m_record.OnDatagram(length, direction, version);
}

void CMeterSession::OnInterfaceChanged(const std::string& name)
{
    m_log.Write(name.empty() ? std::string("capture: no interface to count")
                             : "capture: counting on \"" + name + "\"");
}

void CMeterSession::OnAlert(const std::string& text)
{
    m_log.Write("alert: " + text);
}

void CMeterSession::SetUpdateTimer(int periodMs)
{
    SetTimer(m_window, m_timerId, UINT(periodMs), nullptr);
}

void CMeterSession::KillUpdateTimer()
{
    KillTimer(m_window, m_timerId);
}
