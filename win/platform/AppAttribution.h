#pragma once

#include "AppUsage.h"
#include "AppUsageHistory.h"
#include "IpAddress.h"
#include "MeterTypes.h"

#include <compare>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

// Traffic by application with raw sockets: each datagram's protocol,
// addresses and ports are put with the traffic of its flow; at each update
// the system's TCP and UDP tables (their owner processes) are read once and
// each flow is named by the file name of its process's image. What cannot be
// named (no TCP or UDP, a fragment, an endpoint gone before the update, a
// process that cannot be asked) is named by nobody, so the usage record puts
// it with "기타". Through the interface counters there is one row,
// kThisComputer.

// A datagram's flow as this host sees it: local and remote end.
struct DatagramFlow
{
    uint8_t protocol = 0; // 6 TCP, 17 UDP
    IpAddress local;
    uint16_t localPort = 0;
    IpAddress remote;
    uint16_t remotePort = 0;
    auto operator<=>(const DatagramFlow& o) const
    {
        return std::tie(protocol, local.version, local.bytes, localPort, remote.version,
                        remote.bytes, remotePort) <=>
               std::tie(o.protocol, o.local.version, o.local.bytes, o.localPort, o.remote.version,
                        o.remote.bytes, o.remotePort);
    }
    bool operator==(const DatagramFlow&) const = default;
};

// The flow of a TCP or UDP datagram of n bytes received (IPv6 extension
// headers passed over); nothing for other protocols, a fragment after the
// first, or a header cut short. An outgoing datagram's source is the local
// end, an incoming one's destination.
std::optional<DatagramFlow> FlowOfDatagram(const uint8_t* d, uint32_t n, IpVersion version,
                                           PacketDirection direction);

// One endpoint of the system's tables with its owner process. UDP rows and
// TCP listeners have no remote end (all zero).
struct ConnectionRow
{
    uint8_t protocol = 0;
    IpAddress local;
    uint16_t localPort = 0;
    IpAddress remote;
    uint16_t remotePort = 0;
    bool listening = false;
    uint32_t pid = 0;
};

// The system's endpoint tables and process names (GetExtendedTcpTable,
// GetExtendedUdpTable, QueryFullProcessImageNameW); tests give fake ones.
class IConnectionTables
{
public:
    virtual ~IConnectionTables() = default;
    // Every TCP and UDP endpoint of both IP versions; false when none of the
    // tables could be read.
    virtual bool Read(std::vector<ConnectionRow>& rows) = 0;
    // The file name of the process's image ("firefox.exe"); empty when the
    // process cannot be asked.
    virtual std::string ImageName(uint32_t pid) = 0;
};

class CSystemConnectionTables : public IConnectionTables
{
public:
    bool Read(std::vector<ConnectionRow>& rows) override;
    std::string ImageName(uint32_t pid) override;
};

class CAppAttribution
{
public:
    // Flows kept between two updates at most; the traffic of further ones is
    // named by nobody.
    static constexpr size_t kMaxFlows = 16384;

    explicit CAppAttribution(IConnectionTables& tables) : m_tables(tables) {}

    // A datagram as the raw socket received it (n bytes), counted as length.
    void OnDatagram(const uint8_t* d, uint32_t n, uint32_t length, PacketDirection direction,
                    IpVersion version);
    // At an update: the traffic since the last one by application, the tables
    // read once (not at all when nothing came). A flow named at the update
    // before keeps its name when its endpoint has gone since; a process's
    // name is asked once while the process stays in the tables.
    std::map<std::string, AppTraffic> TakeNamed();

    size_t TableReads() const { return m_tableReads; }

private:
    std::string NameOf(const DatagramFlow& flow, const std::vector<ConnectionRow>& rows);

    IConnectionTables& m_tables;
    std::map<DatagramFlow, AppTraffic> m_pending;
    std::map<DatagramFlow, std::string> m_named; // at the last update
    std::map<uint32_t, std::string> m_pidNames;  // of processes in the last tables
    size_t m_tableReads = 0;
};

// The usage by application as the Windows program keeps it (apps.tsv, the
// shared format): the meter's usage record tells it every amount counted
// (OnCounted); at each read of the capture, EndRead hands the record what
// was named since the read before: the raw sockets' applications, or all of
// the interface counters' traffic as kThisComputer.
class CWinAppUsage
{
public:
    CWinAppUsage(IConnectionTables& tables, IUsageStorage& storage)
        : m_attribution(tables), m_recorder(storage)
    {
    }

    CAppAttribution& Attribution() { return m_attribution; }
    CAppUsageRecorder& Recorder() { return m_recorder; }
    std::vector<std::string> Load(DayNumber today) { return m_recorder.Load(today); }
    void OnCounterTraffic(uint64_t bytes, uint64_t datagrams, PacketDirection direction);
    void OnCounted(HourNumber hour, const UsageCounts& counts)
    {
        m_recorder.OnCounted(hour, counts);
    }
    void EndRead();
    std::optional<std::string> Flush(DayNumber today) { return m_recorder.Flush(today); }
    const CAppUsageHistory& History() const { return m_recorder.History(); }

private:
    CAppAttribution m_attribution;
    CAppUsageRecorder m_recorder;
    AppTraffic m_counters; // the interface counters' since the last read
};
