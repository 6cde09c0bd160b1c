/*
 * Turns captured IP datagrams into per-application traffic. OnDatagram parses each datagram into a
 * flow (protocol, local and remote address and port) and adds its length to that flow in
 * m_pending. At each update, TakeNamed reads the system's TCP and UDP tables once, matches every
 * pending flow to an owning process, and sums the traffic under that process's image file name.
 * m_named and m_pidNames carry names from one update to the next. CWinAppUsage::EndRead runs
 * TakeNamed and adds the interface counters' traffic under kThisComputer.
 */
#include "AppAttribution.h"

#include "WinText.h"

// clang-format off
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
// clang-format on

#include <cstring>
#include <set>

namespace {

constexpr uint8_t kTcp = 6;
constexpr uint8_t kUdp = 17;

// Every byte zero is the wildcard bind address; NameOf uses this to find sockets bound to any
// address.
bool IsUnspecified(const IpAddress& a)
{
    for (uint8_t b : a.bytes)
        if (b != 0)
            return false;
    return true;
}

// The tables keep a port in network byte order in the low 16 bits of a DWORD. ntohs turns it into
// a number, so port 443, stored as the bytes 01 BB, becomes 443.
uint16_t PortOf(DWORD field)
{
    return ntohs(u_short(field & 0xffff));
}

// The DWORD already holds the address in wire order, so its four bytes are copied as they lie;
// this matches what AddressAt reads from a datagram.
IpAddress V4Of(DWORD address)
{
    IpAddress a;
    std::memcpy(a.bytes.data(), &address, 4);
    return a;
}

IpAddress V6Of(const UCHAR* address)
{
    return AddressAt(address, IpVersion::V6);
}

// A table through its call, grown until it fits.
template <typename Call> std::vector<uint8_t> ReadTable(Call call)
{
    // Starts at 16 KiB. On ERROR_INSUFFICIENT_BUFFER the call has put the size it needs in size,
    // and 4096 spare bytes are added in case the table grows before the next try. For example, a
    // need of 20000 bytes gives 24096. Any other error, or four failed tries, gives an empty
    // buffer.
    std::vector<uint8_t> buffer(16 * 1024);
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD size = DWORD(buffer.size());
        const DWORD result = call(buffer.data(), &size);
        if (result == NO_ERROR)
            return buffer;
        if (result != ERROR_INSUFFICIENT_BUFFER)
            return {};
        buffer.resize(size + 4096);
    }
    return {};
}

} // namespace

std::optional<DatagramFlow> FlowOfDatagram(const uint8_t* d, uint32_t n, IpVersion version,
                                           PacketDirection direction)
{
    DatagramFlow flow;
    uint32_t header = 0;
    IpAddress source, destination;
    if (version == IpVersion::V4) {
        if (n < 20 || (d[0] >> 4) != 4)
            return std::nullopt;
        // IHL counts 32-bit words: a first byte of 0x45 gives 5 * 4 = 20 bytes.
        header = uint32_t(d[0] & 0x0f) * 4;
        // A fragment after the first carries no ports.
        if ((((d[6] & 0x1f) << 8) | d[7]) != 0)
            return std::nullopt;
        // IPv4 keeps the protocol at byte 9, the source address at 12 and the destination at 16.
        flow.protocol = d[9];
        source = AddressAt(d + 12, version);
        destination = AddressAt(d + 16, version);
    } else {
        if (n < 40 || (d[0] >> 4) != 6)
            return std::nullopt;
        // The fixed IPv6 header is 40 bytes: next header at 6, source at 8, destination at 24.
        source = AddressAt(d + 8, version);
        destination = AddressAt(d + 24, version);
        uint8_t next = d[6];
        header = 40;
        // Hop-by-hop, routing, fragment and destination options come before the ports.
        for (int hops = 0; hops < 8; ++hops) {
            // 0 is hop-by-hop, 43 routing, 44 fragment and 60 destination options. After eight of
            // them, next is still an extension, so the protocol check below rejects the datagram.
            if (next != 0 && next != 43 && next != 44 && next != 60)
                break;
            // Each extension header needs at least 8 bytes, and its next-header and length bytes
            // are read from them.
            if (n < header + 8)
                return std::nullopt;
            // A fragment header whose offset is not zero marks a fragment after the first, which
            // carries no ports.
            if (next == 44 && ((d[header + 2] << 8 | d[header + 3]) & 0xfff8) != 0)
                return std::nullopt;
            // A fragment header is always 8 bytes; the others state their length in 8-byte units
            // beyond the first, so a length byte of 1 means 16 bytes.
            const uint32_t length = next == 44 ? 8 : (uint32_t(d[header + 1]) + 1) * 8;
            next = d[header];
            header += length;
        }
        flow.protocol = next;
    }
    // header < 20 rejects an IPv4 IHL below 5. The ports need 4 bytes after the header.
    if ((flow.protocol != kTcp && flow.protocol != kUdp) || header < 20 || n < header + 4)
        return std::nullopt;
    // TCP and UDP both begin with the source port and then the destination port, big-endian.
    const uint16_t sourcePort = uint16_t(d[header] << 8 | d[header + 1]);
    const uint16_t destinationPort = uint16_t(d[header + 2] << 8 | d[header + 3]);
    const bool out = direction == PacketDirection::Outgoing;
    flow.local = out ? source : destination;
    flow.localPort = out ? sourcePort : destinationPort;
    flow.remote = out ? destination : source;
    flow.remotePort = out ? destinationPort : sourcePort;
    return flow;
}

// Appends the tables in this order: TCP IPv4, TCP IPv6, UDP IPv4, UDP IPv6. A table that cannot be
// read is skipped, and any is true once at least one table could be read.
bool CSystemConnectionTables::Read(std::vector<ConnectionRow>& rows)
{
    rows.clear();
    bool any = false;
    const std::vector<uint8_t> tcp4 = ReadTable([](void* b, DWORD* s) {
        return GetExtendedTcpTable(b, s, FALSE, AF_INET, TCP_TABLE_OWNER_PID_ALL, 0);
    });
    if (!tcp4.empty()) {
        any = true;
        const auto* t = reinterpret_cast<const MIB_TCPTABLE_OWNER_PID*>(tcp4.data());
        for (DWORD i = 0; i < t->dwNumEntries; ++i) {
            const MIB_TCPROW_OWNER_PID& r = t->table[i];
            // A listener is flagged so that NameOf matches it by local port only, as it does a UDP
            // socket.
            rows.push_back({kTcp, V4Of(r.dwLocalAddr), PortOf(r.dwLocalPort), V4Of(r.dwRemoteAddr),
                            PortOf(r.dwRemotePort), r.dwState == MIB_TCP_STATE_LISTEN,
                            r.dwOwningPid});
        }
    }
    const std::vector<uint8_t> tcp6 = ReadTable([](void* b, DWORD* s) {
        return GetExtendedTcpTable(b, s, FALSE, AF_INET6, TCP_TABLE_OWNER_PID_ALL, 0);
    });
    if (!tcp6.empty()) {
        any = true;
        const auto* t = reinterpret_cast<const MIB_TCP6TABLE_OWNER_PID*>(tcp6.data());
        for (DWORD i = 0; i < t->dwNumEntries; ++i) {
            const MIB_TCP6ROW_OWNER_PID& r = t->table[i];
            rows.push_back({kTcp, V6Of(r.ucLocalAddr), PortOf(r.dwLocalPort), V6Of(r.ucRemoteAddr),
                            PortOf(r.dwRemotePort), r.dwState == MIB_TCP_STATE_LISTEN,
                            r.dwOwningPid});
        }
    }
    const std::vector<uint8_t> udp4 = ReadTable([](void* b, DWORD* s) {
        return GetExtendedUdpTable(b, s, FALSE, AF_INET, UDP_TABLE_OWNER_PID, 0);
    });
    if (!udp4.empty()) {
        any = true;
        const auto* t = reinterpret_cast<const MIB_UDPTABLE_OWNER_PID*>(udp4.data());
        for (DWORD i = 0; i < t->dwNumEntries; ++i) {
            const MIB_UDPROW_OWNER_PID& r = t->table[i];
            rows.push_back({kUdp, V4Of(r.dwLocalAddr), PortOf(r.dwLocalPort), IpAddress{}, 0, false,
                            r.dwOwningPid});
        }
    }
    const std::vector<uint8_t> udp6 = ReadTable([](void* b, DWORD* s) {
        return GetExtendedUdpTable(b, s, FALSE, AF_INET6, UDP_TABLE_OWNER_PID, 0);
    });
    if (!udp6.empty()) {
        any = true;
        const auto* t = reinterpret_cast<const MIB_UDP6TABLE_OWNER_PID*>(udp6.data());
        for (DWORD i = 0; i < t->dwNumEntries; ++i) {
            const MIB_UDP6ROW_OWNER_PID& r = t->table[i];
            IpAddress none;
            none.version = IpVersion::V6;
            rows.push_back(
                {kUdp, V6Of(r.ucLocalAddr), PortOf(r.dwLocalPort), none, 0, false, r.dwOwningPid});
        }
    }
    return any;
}

// Pid 0 is answered empty without opening anything. The path size is given and returned in
// characters.
std::string CSystemConnectionTables::ImageName(uint32_t pid)
{
    if (pid == 0)
        return {};
    HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid);
    if (!process)
        return {};
    wchar_t path[MAX_PATH * 2]{};
    DWORD size = DWORD(std::size(path));
    const BOOL ok = QueryFullProcessImageNameW(process, 0, path, &size);
    CloseHandle(process);
    if (!ok || size == 0)
        return {};
    // Only the part after the last slash or backslash is kept, so a full path ending in \\app.exe
    // gives "app.exe".
    const std::wstring full(path, size);
    const size_t slash = full.find_last_of(L"\\/");
    return Narrow(slash == std::wstring::npos ? full : full.substr(slash + 1));
}

void CWinAppUsage::OnCounterTraffic(uint64_t bytes, uint64_t datagrams, PacketDirection direction)
{
    // The interface counters' traffic builds up in m_counters until EndRead.
    AppAmount& amount = direction == PacketDirection::Outgoing ? m_counters.out : m_counters.in;
    amount.bytes += bytes;
    amount.datagrams += datagrams;
}

void CWinAppUsage::EndRead()
{
    std::map<std::string, AppTraffic> named = m_attribution.TakeNamed();
    // kThisComputer is added only when the counters moved, so an idle read adds no empty row.
    if (!(m_counters == AppTraffic{})) {
        AppTraffic& computer = named[kThisComputer];
        computer.in.bytes += m_counters.in.bytes;
        computer.in.datagrams += m_counters.in.datagrams;
        computer.out.bytes += m_counters.out.bytes;
        computer.out.datagrams += m_counters.out.datagrams;
        m_counters = {};
    }
    m_recorder.EndRead(named);
}

void CAppAttribution::OnDatagram(const uint8_t* d, uint32_t n, uint32_t length,
                                 PacketDirection direction, IpVersion version)
{
    const std::optional<DatagramFlow> flow = FlowOfDatagram(d, n, version, direction);
    if (!flow)
        return;
    // Once kMaxFlows flows are pending, a datagram of a new flow is dropped here. Datagrams of
    // flows already pending are still counted.
    auto it = m_pending.find(*flow);
    if (it == m_pending.end()) {
        if (m_pending.size() >= kMaxFlows)
            return;
        it = m_pending.emplace(*flow, AppTraffic{}).first;
    }
    AppAmount& amount = direction == PacketDirection::Outgoing ? it->second.out : it->second.in;
    amount.bytes += length;
    amount.datagrams += 1;
}

std::string CAppAttribution::NameOf(const DatagramFlow& flow,
                                    const std::vector<ConnectionRow>& rows)
{
    // The connection itself, else the endpoint that takes the local port
    // (a TCP listener, a UDP socket), on the local address or on any.
    const ConnectionRow* exact = nullptr;
    const ConnectionRow* onAddress = nullptr;
    const ConnectionRow* onAny = nullptr;
    // Version, protocol and local port must match. Within each kind of match, a later row replaces
    // an earlier one.
    for (const ConnectionRow& r : rows) {
        if (r.protocol != flow.protocol || r.localPort != flow.localPort ||
            r.local.version != flow.local.version)
            continue;
        // An established TCP connection owns only its exact four-tuple, so it never stands in for
        // a listener on the same port.
        const bool tcpConnection = r.protocol == kTcp && !r.listening;
        if (tcpConnection) {
            if (r.local == flow.local && r.remote == flow.remote && r.remotePort == flow.remotePort)
                exact = &r;
            continue;
        }
        if (r.local == flow.local)
            onAddress = &r;
        else if (IsUnspecified(r.local))
            onAny = &r;
    }
    const ConnectionRow* owner = exact ? exact : onAddress ? onAddress : onAny;
    if (!owner)
        return {};
    // An empty name is cached too, so a process that cannot be asked is not asked again while it
    // stays in the tables.
    auto name = m_pidNames.find(owner->pid);
    if (name == m_pidNames.end())
        name = m_pidNames.emplace(owner->pid, m_tables.ImageName(owner->pid)).first;
    return name->second;
}

std::map<std::string, AppTraffic> CAppAttribution::TakeNamed()
{
    std::map<std::string, AppTraffic> named;
    // With nothing pending the tables are not read, TableReads does not grow, and m_named keeps
    // the names from the last update.
    if (m_pending.empty())
        return named;
    std::vector<ConnectionRow> rows;
    ++m_tableReads;
    // When no table can be read, every flow falls back to the name it had at the last update.
    if (!m_tables.Read(rows))
        rows.clear();
    // Names only of processes still in the tables: a number used again is
    // another process.
    std::set<uint32_t> present;
    for (const ConnectionRow& r : rows)
        present.insert(r.pid);
    // Names of processes no longer in the tables are dropped, so a reused pid is asked again.
    std::erase_if(m_pidNames, [&](const auto& entry) { return !present.contains(entry.first); });

    std::map<DatagramFlow, std::string> nowNamed;
    for (const auto& [flow, traffic] : m_pending) {
        std::string name = NameOf(flow, rows);
        if (name.empty())
            if (const auto before = m_named.find(flow); before != m_named.end())
                name = before->second;
        // A flow with no name now and none from before is dropped, along with its traffic.
        if (name.empty())
            continue;
        AppTraffic& row = named[name];
        row.in.bytes += traffic.in.bytes;
        row.in.datagrams += traffic.in.datagrams;
        row.out.bytes += traffic.out.bytes;
        row.out.datagrams += traffic.out.datagrams;
        nowNamed.emplace(flow, std::move(name));
    }
    // Only flows named this time are kept, so a flow keeps its old name as long as it has traffic
    // at every update.
    m_named = std::move(nowNamed);
    m_pending.clear();
    return named;
}
