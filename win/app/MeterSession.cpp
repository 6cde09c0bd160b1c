#include "MeterSession.h"

#include "Elevation.h"
#include "KnownFolders.h"
#include "WinText.h"

CMeterSession::CMeterSession(HWND messageWindow, UINT_PTR wakeTimerId, const CEventLog& log,
                             CWinMeterStore store)
    : m_window(messageWindow), m_log(log), m_store(std::move(store)),
      m_usageStore(UsageFilePath(), [&log](const std::string& line) { log.Write(line); }),
      m_wakeTimer(messageWindow, wakeTimerId)
{
    // Read with the rest in Start: its problems join the start-up message.
    m_model.KeepUsage(m_usageStore);
}

std::vector<std::string> CMeterSession::Start()
{
    std::vector<std::string> problems = m_model.RestoreAtStart();
    if (IsElevated() && OpenRawSockets()) {
        m_log.Write("capture: counting every datagram through raw sockets");
    } else {
        m_raw.reset();
        m_log.Write("capture: counting from the interface counters (IPv4 and IPv6 together)");
        m_capture.Open(m_model.Settings().captureChoice);
    }
    return problems;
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
    if (m_raw)
        OnInterfacesChanged();
    else
        m_capture.Open(now);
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
    if (m_raw)
        return {};
    return "인터페이스 카운터로 계측하므로 IPv4와 IPv6를 구분하지 않고 모두 셉니다.";
}

std::string CMeterSession::TipNote()
{
    return m_raw ? "원시 소켓으로 계측" : "인터페이스 카운터로 계측";
}

void CMeterSession::OnTraffic(uint64_t bytes, uint64_t datagrams, PacketDirection direction)
{
    // The counters hold both IP versions: charged as whichever the choice counts.
    const IpVersion version =
        m_model.Settings().captureChoice.bIpv4 ? IpVersion::V4 : IpVersion::V6;
    m_model.OnDatagram(bytes, direction, version, datagrams);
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
