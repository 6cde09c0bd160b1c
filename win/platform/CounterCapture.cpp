#include "CounterCapture.h"

namespace {

// What a counter grew by; a counter that went back was started afresh (the
// interface was reset), so everything it shows is new.
uint64_t Growth(uint64_t now, uint64_t before)
{
    return now >= before ? now - before : now;
}

uint64_t IpBytes(uint64_t octets, uint64_t packets, uint32_t linkHeader)
{
    const uint64_t headers = packets * linkHeader;
    return octets > headers ? octets - headers : 0;
}

} // namespace

CCounterCapture::CCounterCapture(IInterfaceTable& table, ICaptureListener& listener)
    : m_table(table), m_listener(listener)
{
}

void CCounterCapture::Open(const CaptureChoice& choice, bool noAdapterTold)
{
    m_choice = choice;
    m_toldNoInterface = noAdapterTold;
    Follow();
}

void CCounterCapture::OnInterfacesChanged()
{
    Follow();
}

void CCounterCapture::Follow()
{
    const std::optional<WinInterface> chosen = ChooseWinInterface(m_table, m_choice);
    Watch(chosen ? &*chosen : nullptr);
}

void CCounterCapture::Watch(const WinInterface* chosen)
{
    const uint64_t luid = chosen ? chosen->luid : 0;
    if (luid == m_luid && luid != 0)
        return;
    // What the old interface counted up to now is still charged.
    if (m_luid != 0)
        ChargeGrowth();
    std::optional<InterfaceCounters> start;
    if (chosen)
        start = m_table.Read(chosen->luid);
    if (!start) {
        const bool wasWatching = m_luid != 0;
        m_luid = 0;
        m_name.clear();
        if (wasWatching)
            m_listener.OnInterfaceChanged({});
        if (!m_toldNoInterface) {
            m_toldNoInterface = true;
            m_listener.OnAlert(kNoAdapterAlert);
        }
        return;
    }
    m_luid = chosen->luid;
    m_linkHeader = chosen->linkHeaderBytes;
    m_name = chosen->facts.name;
    m_last = *start;
    m_listener.OnInterfaceChanged(m_name);
}

void CCounterCapture::Collect()
{
    if (m_luid != 0 && ChargeGrowth())
        return;
    // Started before the network, or the interface went away: look again.
    if (m_luid != 0) {
        m_luid = 0;
        m_name.clear();
        m_listener.OnInterfaceChanged({});
    }
    Follow();
}

bool CCounterCapture::ChargeGrowth()
{
    const std::optional<InterfaceCounters> now = m_table.Read(m_luid);
    if (!now)
        return false;
    const uint64_t inPackets = Growth(now->inPackets, m_last.inPackets);
    const uint64_t outPackets = Growth(now->outPackets, m_last.outPackets);
    const uint64_t in = IpBytes(Growth(now->inOctets, m_last.inOctets), inPackets, m_linkHeader);
    const uint64_t out =
        IpBytes(Growth(now->outOctets, m_last.outOctets), outPackets, m_linkHeader);
    m_last = *now;
    if (in > 0)
        m_listener.OnTraffic(in, inPackets, PacketDirection::Incoming);
    if (out > 0)
        m_listener.OnTraffic(out, outPackets, PacketDirection::Outgoing);
    return true;
}
