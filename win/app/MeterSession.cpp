#include "MeterSession.h"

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
    m_log.Write("capture: counting from the interface counters (IPv4 and IPv6 together)");
    m_capture.Open(m_record.m_captureChoice);
    if (m_record.m_nRunState == RUN_RUNNING)
        m_record.StartUpdateTimer();
}

void CMeterSession::Tick()
{
    m_capture.Collect();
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
    m_log.Write("box: Alert!: " + text);
}

void CMeterSession::SetUpdateTimer(int periodMs)
{
    SetTimer(m_window, m_timerId, UINT(periodMs), nullptr);
}

void CMeterSession::KillUpdateTimer()
{
    KillTimer(m_window, m_timerId);
}
