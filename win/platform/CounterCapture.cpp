#include "CounterCapture.h"

namespace {

uint64_t IpBytes(uint64_t octets, uint64_t packets, uint32_t linkHeader)
{
    const uint64_t headers = packets * linkHeader;
    return octets > headers ? octets - headers : 0;
}

// True when a counter of now is below the same counter of before: they were
// started again (the interface was reset or made anew).
bool WentBack(const InterfaceCounters& now, const InterfaceCounters& before)
{
    return now.inOctets < before.inOctets || now.outOctets < before.outOctets ||
           now.inPackets < before.inPackets || now.outPackets < before.outPackets;
}

// The counters of a link at its start: all zero.
InterfaceCounters Zero(const LinkIdentity& identity)
{
    InterfaceCounters zero;
    zero.identity = identity;
    return zero;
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
    m_fromNow = true;
    Follow();
    m_fromNow = false;
}

void CCounterCapture::OnInterfacesChanged()
{
    Follow();
}

void CCounterCapture::Follow()
{
    Follow(m_table.List());
}

void CCounterCapture::Follow(const std::vector<WinInterface>& interfaces)
{
    if (m_luid != 0 && MadeAnew(interfaces))
        Supersede();
    std::optional<WinInterface> chosen = ChooseWinInterface(interfaces, m_choice);
    // A link made anew under another LUID stands for the old one, which wine
    // lists on with the link's addresses: the rule may choose the old one.
    if (chosen && m_superseded.count(chosen->luid)) {
        const std::string name = chosen->facts.name;
        chosen.reset();
        for (const WinInterface& i : interfaces)
            if (i.present && i.facts.name == name && !m_superseded.count(i.luid))
                chosen = i;
    }
    Watch(chosen ? &*chosen : nullptr);
    Remember(interfaces);
}

bool CCounterCapture::MadeAnew(const std::vector<WinInterface>& interfaces) const
{
    for (const WinInterface& i : interfaces)
        if (i.present && i.luid != m_luid && i.facts.name == m_name && !m_lastLook.count(i.luid))
            return true;
    return false;
}

void CCounterCapture::Supersede()
{
    // Its last traffic went with the old link; what it reads now is the new
    // link's (wine), which is counted from zero under its own LUID.
    m_superseded.insert(m_luid);
    m_lastLook.erase(m_luid);
    m_luid = 0;
}

void CCounterCapture::Remember(const std::vector<WinInterface>& interfaces)
{
    m_lastLook.clear();
    for (const WinInterface& i : interfaces)
        if (i.present)
            m_lastLook[i.luid] = i.counters;
    // The watched link gone at this look and back by the next reading is a
    // new life of it (a notice saw it go).
    if (m_luid != 0 && !m_lastLook.count(m_luid))
        m_watchedGone = true;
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
            m_listener.OnAlert(CaptureAlertText(CaptureAlert::NoAdapter));
        }
        return;
    }
    m_luid = chosen->luid;
    m_linkHeader = chosen->linkHeaderBytes;
    m_name = chosen->facts.name;
    m_watchedGone = false;
    // Counting starts at the counters now (a new choice), at those of the
    // last look (the link was there), or at zero (it appeared since).
    const auto before = m_lastLook.find(luid);
    if (m_fromNow)
        m_last = *start;
    else if (before != m_lastLook.end() && before->second.identity == start->identity &&
             !WentBack(*start, before->second))
        m_last = before->second;
    else
        m_last = Zero(start->identity);
    m_listener.OnInterfaceChanged(m_name);
    // What it carried since then is charged now, under the state in force.
    ChargeGrowth();
}

void CCounterCapture::Collect()
{
    const std::vector<WinInterface> interfaces = m_table.List();
    if (m_luid != 0 && !MadeAnew(interfaces) && ChargeGrowth()) {
        // Which links are there now: one chosen later starts from this look.
        Remember(interfaces);
        return;
    }
    // Started before the network, or the interface went away: look again.
    if (m_luid != 0 && !MadeAnew(interfaces)) {
        m_lastLook.erase(m_luid);
        m_luid = 0;
        m_name.clear();
        m_listener.OnInterfaceChanged({});
    }
    Follow(interfaces);
}

bool CCounterCapture::ChargeGrowth()
{
    const std::optional<InterfaceCounters> now = m_table.Read(m_luid);
    if (!now)
        return false;
    // Made anew, gone in between, or counters that went back: started again.
    const bool restarted =
        m_watchedGone || now->identity != m_last.identity || WentBack(*now, m_last);
    const InterfaceCounters from = restarted ? Zero(now->identity) : m_last;
    m_watchedGone = false;
    const uint64_t inPackets = now->inPackets - from.inPackets;
    const uint64_t outPackets = now->outPackets - from.outPackets;
    const uint64_t in = IpBytes(now->inOctets - from.inOctets, inPackets, m_linkHeader);
    const uint64_t out = IpBytes(now->outOctets - from.outOctets, outPackets, m_linkHeader);
    m_last = *now;
    if (in > 0)
        m_listener.OnTraffic(in, inPackets, PacketDirection::Incoming);
    if (out > 0)
        m_listener.OnTraffic(out, outPackets, PacketDirection::Outgoing);
    return true;
}
