#include "WinCapture.h"

CWinCapture::CWinCapture(IInterfaceTable& table, IRawSocketLayer* sockets,
                         ICaptureListener& listener, Log log)
    : m_table(table), m_listener(listener), m_log(std::move(log)), m_counters(table, listener)
{
    if (sockets)
        m_raw = std::make_unique<CRawCapture>(*sockets, listener);
}

void CWinCapture::Start(const CaptureChoice& choice)
{
    m_useRaw = m_raw != nullptr;
    if (!m_useRaw)
        m_log("capture: counting from the interface counters (IPv4 and IPv6 together)");
    SetChoice(choice);
}

void CWinCapture::SetChoice(const CaptureChoice& choice)
{
    m_choice = choice;
    m_toldNoAdapter = false;
    if (m_useRaw)
        FollowWithRawSockets();
    else
        CountWithCounters();
}

void CWinCapture::FollowWithRawSockets()
{
    const std::optional<WinInterface> chosen = ChooseWinInterface(m_table, m_choice);
    // A socket is bound to an address: an interface without one is waited for.
    if (!chosen || chosen->addresses.empty()) {
        WaitForInterface();
        return;
    }
    if (!m_waiting && chosen->addresses == m_rawAddresses)
        return;
    std::vector<std::string> failures;
    if (!m_raw->Open(chosen->addresses, &failures)) {
        // The usual case under a limited token, and where the system refuses
        // receive-all: the counters count instead, so the steps that failed
        // are lines in the log and a note in the About box, not boxes.
        for (const std::string& failure : failures)
            m_log("capture: raw sockets: " + failure);
        m_log("capture: raw sockets refused on \"" + chosen->facts.name +
              "\"; counting from the interface counters (IPv4 and IPv6 together)");
        m_refusal.clear();
        for (const std::string& failure : failures)
            m_refusal += (m_refusal.empty() ? "" : ", ") + failure;
        m_useRaw = false;
        m_waiting = false;
        m_rawAddresses.clear();
        // An adapter whose counters cannot be read is one only raw sockets
        // could count: there the user hears why nothing is counted.
        if (!m_table.Read(chosen->luid))
            for (const std::string& failure : failures)
                m_listener.OnAlert(failure);
        m_counters.Open(m_choice, m_toldNoAdapter);
        return;
    }
    // Open, but a step that still matters failed (no notices): said as it is.
    for (const std::string& failure : failures)
        m_listener.OnAlert(failure);
    m_waiting = false;
    m_rawAddresses = chosen->addresses;
    if (!m_toldRawSockets) {
        m_toldRawSockets = true;
        m_log("capture: counting every datagram through raw sockets");
    }
    m_listener.OnInterfaceChanged(chosen->facts.name);
}

void CWinCapture::WaitForInterface()
{
    if (m_waiting && m_toldNoAdapter)
        return;
    m_raw->Close();
    m_rawAddresses.clear();
    if (!m_toldNoAdapter) {
        m_toldNoAdapter = true;
        m_listener.OnAlert(CaptureAlertText(CaptureAlert::NoAdapter));
    }
    if (!m_waiting) {
        m_waiting = true;
        m_listener.OnInterfaceChanged({});
    }
}

void CWinCapture::CountWithCounters()
{
    // Waiting is told once: by the counters when they stop watching.
    const bool wasWatching = m_counters.Watching();
    m_counters.Open(m_choice);
    if (!wasWatching && !m_counters.Watching())
        m_listener.OnInterfaceChanged({});
}

void CWinCapture::OnInterfacesChanged()
{
    if (m_useRaw)
        FollowWithRawSockets();
    else
        m_counters.OnInterfacesChanged();
}

void CWinCapture::Collect()
{
    if (!m_useRaw)
        m_counters.Collect();
    else if (m_waiting)
        FollowWithRawSockets(); // where the system sends no notices (wine)
    // Open raw sockets hand over each datagram as it comes: nothing waits here.
}

void CWinCapture::OnSocketRead(IRawSocketLayer::Socket socket)
{
    if (m_useRaw)
        m_raw->OnReadable(socket);
}

std::string CWinCapture::RawSocketNote() const
{
    if (m_refusal.empty())
        return {};
    return "원시 소켓을 쓸 수 없어 인터페이스 카운터로 계측합니다 (" + m_refusal + ").";
}
