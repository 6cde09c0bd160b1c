#include "MeterSession.h"

#include "Elevation.h"
#include "WinText.h"

CMeterSession::CMeterSession(HWND window, UINT_PTR updateTimerId, UINT_PTR wakeTimerId,
                             const CEventLog& log, CWinMeterStore store)
    : m_window(window), m_updateTimerId(updateTimerId), m_log(log), m_store(std::move(store)),
      m_wakeTimer(window, wakeTimerId)
{
    m_model.SetListener(this);
}

void CMeterSession::Start()
{
    for (const std::string& problem : m_model.RestoreAtStart())
        m_log.Write("files: " + problem);
    if (IsElevated() && OpenRawSockets()) {
        m_log.Write("capture: counting every datagram through raw sockets");
    } else {
        m_raw.reset();
        m_log.Write("capture: counting from the interface counters (IPv4 and IPv6 together)");
        m_capture.Open(m_model.Settings().captureChoice);
    }
    if (m_model.RunState() == RUN_RUNNING)
        m_model.StartUpdateTimer();
}

bool CMeterSession::OpenRawSockets()
{
    m_sockets = std::make_unique<CWinsockLayer>(m_window, WM_SOCKETREAD);
    if (!m_sockets->Started())
        return false;
    m_raw = std::make_unique<CRawCapture>(*m_sockets, *this);
    const std::optional<WinInterface> chosen =
        ChooseWinInterface(m_table, m_model.Settings().captureChoice);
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
        ChooseWinInterface(m_table, m_model.Settings().captureChoice);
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
    m_model.OnUpdateTick();
}

void CMeterSession::Wake()
{
    // A window timer repeats; the model asks again when it wants to wake.
    m_wakeTimer.Stop();
    m_model.OnWake();
}

void CMeterSession::Save()
{
    CollectTraffic();
    m_model.CalcFee();
    m_model.SaveNow();
}

void CMeterSession::OnTraffic(uint64_t bytes, PacketDirection direction)
{
    // The counters hold both IP versions: charged as whichever the choice counts.
    const IpVersion version =
        m_model.Settings().captureChoice.bIpv4 ? IpVersion::V4 : IpVersion::V6;
    m_model.OnDatagram(bytes, direction, version);
}

void CMeterSession::OnDatagram(uint32_t length, PacketDirection direction, IpVersion version)
{
    m_model.OnDatagram(length, direction, version);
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

void CMeterSession::UpdateTimerChanged(int periodMs)
{
    if (periodMs > 0)
        SetTimer(m_window, m_updateTimerId, UINT(periodMs), nullptr);
    else
        KillTimer(m_window, m_updateTimerId);
}

void CMeterSession::Alert(const std::string& title, const std::string& text)
{
    m_log.Write("alert: " + title + ": " + text);
}

void CMeterSession::SaveFailed(const std::string& text)
{
    m_log.Write("files: " + text);
}

void CMeterSession::SaveRecovered(const std::string& text)
{
    m_log.Write("files: " + text);
}
