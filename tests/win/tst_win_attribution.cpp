// Traffic by application with raw sockets, on the fake socket layer and fake
// endpoint tables: each datagram's flow from its header, named by the owner
// of its connection or of the endpoint that takes its port, the tables read
// once per update, names kept for flows and processes; what cannot be named
// goes to "기타" and the rows add up to what the meter counted. Through the
// interface counters one row, "이 컴퓨터".
#include "AppAttribution.h"
#include "CaptureFakes.h"
#include "MemoryUsageStorage.h"
#include "RawCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr uint8_t kTcp = 6, kUdp = 17;

// An IPv4 datagram of total bytes with the ports of a TCP or UDP header.
std::vector<uint8_t> Ip4(uint16_t total, const IpAddress& from, uint16_t fromPort,
                         const IpAddress& to, uint16_t toPort, uint8_t protocol = kUdp)
{
    std::vector<uint8_t> d(total);
    d[0] = 0x45;
    d[2] = uint8_t(total >> 8), d[3] = uint8_t(total);
    d[9] = protocol;
    std::memcpy(&d[12], from.bytes.data(), 4);
    std::memcpy(&d[16], to.bytes.data(), 4);
    d[20] = uint8_t(fromPort >> 8), d[21] = uint8_t(fromPort);
    d[22] = uint8_t(toPort >> 8), d[23] = uint8_t(toPort);
    return d;
}

// An IPv6 datagram with payload bytes: a hop-by-hop options header of 8
// bytes, then a TCP or UDP header's ports.
std::vector<uint8_t> Ip6(uint16_t payload, const IpAddress& from, uint16_t fromPort,
                         const IpAddress& to, uint16_t toPort, uint8_t protocol = kUdp)
{
    std::vector<uint8_t> d(40 + payload);
    d[0] = 0x60;
    d[4] = uint8_t(payload >> 8), d[5] = uint8_t(payload);
    d[6] = 0; // hop-by-hop
    std::memcpy(&d[8], from.bytes.data(), 16);
    std::memcpy(&d[24], to.bytes.data(), 16);
    d[40] = protocol;
    d[41] = 0; // 8 bytes
    d[48] = uint8_t(fromPort >> 8), d[49] = uint8_t(fromPort);
    d[50] = uint8_t(toPort >> 8), d[51] = uint8_t(toPort);
    return d;
}

class FakeTables : public IConnectionTables
{
public:
    bool Read(std::vector<ConnectionRow>& out) override
    {
        ++reads;
        out = rows;
        return readable;
    }
    std::string ImageName(uint32_t pid) override
    {
        ++asked[pid];
        const auto it = names.find(pid);
        return it == names.end() ? std::string() : it->second;
    }

    std::vector<ConnectionRow> rows;
    std::map<uint32_t, std::string> names;
    bool readable = true;
    int reads = 0;
    std::map<uint32_t, int> asked;
};

class CountingListener : public ICaptureListener
{
public:
    void OnTraffic(uint64_t, uint64_t, PacketDirection) override { ADD_FAILURE(); }
    void OnDatagram(uint32_t length, PacketDirection direction, IpVersion) override
    {
        (direction == PacketDirection::Outgoing ? out : in) += length;
    }
    void OnInterfaceChanged(const std::string&) override {}
    void OnAlert(const std::string& text) override { ADD_FAILURE() << text; }
    uint64_t in = 0, out = 0;
};

AppTraffic Traffic(uint64_t inBytes, uint64_t inDatagrams, uint64_t outBytes, uint64_t outDatagrams)
{
    return AppTraffic{{inBytes, inDatagrams}, {outBytes, outDatagrams}};
}

const IpAddress kHere4 = V4(192, 0, 2, 10), kThere4 = V4(198, 51, 100, 7);
const IpAddress kHere6 = V6(10), kThere6 = V6(99);

IpAddress Any6()
{
    IpAddress a;
    a.version = IpVersion::V6;
    return a;
}

// A browser's TCP connection, a UDP service on every address, a TCP
// listener, a UDP socket over IPv6 and one whose process cannot be asked.
FakeTables Tables()
{
    FakeTables t;
    t.rows = {
        {kTcp, kHere4, 50000, kThere4, 443, false, 100},
        {kUdp, IpAddress{}, 5353, IpAddress{}, 0, false, 200},
        {kTcp, IpAddress{}, 8080, IpAddress{}, 0, true, 300},
        {kUdp, kHere6, 4000, Any6(), 0, false, 400},
        {kUdp, kHere4, 9999, IpAddress{}, 0, false, 500},
    };
    t.names = {{100, "firefox.exe"},
               {200, "svchost.exe"},
               {300, "server.exe"},
               {400, "game.exe"}}; // 500: refused
    return t;
}

} // namespace

TEST(AppAttribution, FlowsFromTheHeaderAsThisHostSeesThem)
{
    struct Row
    {
        const char* name;
        std::vector<uint8_t> datagram;
        IpVersion version;
        PacketDirection direction;
        std::optional<DatagramFlow> flow;
    };
    std::vector<uint8_t> fragment = Ip4(100, kThere4, 53, kHere4, 5353);
    fragment[7] = 0x10; // offset 16 x 8 bytes: no ports here
    std::vector<uint8_t> icmp = Ip4(84, kThere4, 0, kHere4, 0, 1);
    std::vector<uint8_t> options = Ip4(100, kHere4, 1234, kThere4, 80, kTcp);
    options[0] = 0x46; // 4 bytes of options move the ports
    options[24] = 0x04, options[25] = 0xd2, options[26] = 0x00, options[27] = 0x50;
    options[20] = options[21] = options[22] = options[23] = 0;
    std::vector<uint8_t> shortened = Ip4(60, kHere4, 1, kThere4, 2);
    shortened.resize(22); // the ports cut off
    const Row rows[] = {
        {"tcp out", Ip4(60, kHere4, 50000, kThere4, 443, kTcp), IpVersion::V4,
         PacketDirection::Outgoing, DatagramFlow{kTcp, kHere4, 50000, kThere4, 443}},
        {"udp in", Ip4(60, kThere4, 53, kHere4, 5353), IpVersion::V4, PacketDirection::Incoming,
         DatagramFlow{kUdp, kHere4, 5353, kThere4, 53}},
        {"ip options", options, IpVersion::V4, PacketDirection::Outgoing,
         DatagramFlow{kTcp, kHere4, 1234, kThere4, 80}},
        {"v6 past hop-by-hop", Ip6(16, kThere6, 7, kHere6, 4000), IpVersion::V6,
         PacketDirection::Incoming, DatagramFlow{kUdp, kHere6, 4000, kThere6, 7}},
        {"later fragment", fragment, IpVersion::V4, PacketDirection::Incoming, std::nullopt},
        {"icmp", icmp, IpVersion::V4, PacketDirection::Incoming, std::nullopt},
        {"cut short", shortened, IpVersion::V4, PacketDirection::Outgoing, std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::optional<DatagramFlow> flow =
            FlowOfDatagram(r.datagram.data(), uint32_t(r.datagram.size()), r.version, r.direction);
        ASSERT_EQ(flow.has_value(), r.flow.has_value());
        if (flow) {
            EXPECT_TRUE(*flow == *r.flow);
        }
    }
}

TEST(AppAttribution, RawDatagramsNamedByTheOwnersOfTheirEndpoints)
{
    FakeSocketLayer layer;
    CountingListener listener;
    FakeTables tables = Tables();
    CAppAttribution attribution(tables);
    CRawCapture capture(layer, listener);
    capture.SetAttribution(&attribution);
    ASSERT_TRUE(capture.Open({kHere4, kHere6}));
    layer.waiting = {
        Ip4(1500, kThere4, 443, kHere4, 50000, kTcp), // the browser's connection
        Ip4(60, kHere4, 50000, kThere4, 443, kTcp),
        Ip4(100, kThere4, 53, kHere4, 5353),          // the service on any address
        Ip4(200, kThere4, 40000, kHere4, 8080, kTcp), // to the listener
        Ip6(52, kThere6, 7, kHere6, 4000),            // 92 bytes to the IPv6 socket
        Ip4(300, kThere4, 1, kHere4, 9999),           // its process cannot be asked
        Ip4(400, kThere4, 443, kHere4, 50001, kTcp),  // no such endpoint
        Ip4(84, kThere4, 0, kHere4, 0, 1),            // ICMP
    };
    for (size_t i = 0, n = layer.waiting.size(); i < n; ++i)
        capture.OnReadable(40);
    EXPECT_EQ(tables.reads, 0); // nothing is looked up per datagram

    const std::map<std::string, AppTraffic> named = attribution.TakeNamed();
    EXPECT_EQ(tables.reads, 1);
    const std::map<std::string, AppTraffic> expected = {
        {"firefox.exe", Traffic(1500, 1, 60, 1)},
        {"svchost.exe", Traffic(100, 1, 0, 0)},
        {"server.exe", Traffic(200, 1, 0, 0)},
        {"game.exe", Traffic(92, 1, 0, 0)},
    };
    EXPECT_EQ(named, expected);
    EXPECT_EQ(listener.in, 1500u + 100 + 200 + 92 + 300 + 400 + 84);
    EXPECT_EQ(listener.out, 60u);

    // Nothing came: the tables are not read.
    EXPECT_TRUE(attribution.TakeNamed().empty());
    EXPECT_EQ(tables.reads, 1);
}

TEST(AppAttribution, NamesKeptForFlowsAndProcessesBetweenUpdates)
{
    FakeTables tables = Tables();
    CAppAttribution attribution(tables);
    const auto send = [&](const std::vector<uint8_t>& d, PacketDirection direction) {
        attribution.OnDatagram(d.data(), uint32_t(d.size()), uint32_t(d.size()), direction,
                               IpVersion::V4);
    };
    const std::vector<uint8_t> browser = Ip4(1000, kHere4, 50000, kThere4, 443, kTcp);
    send(browser, PacketDirection::Outgoing);
    send(browser, PacketDirection::Outgoing);
    EXPECT_EQ(attribution.TakeNamed()["firefox.exe"], Traffic(0, 0, 2000, 2));

    // Its last datagrams came after the connection left the table: the flow
    // keeps its name. The process was asked its name once.
    tables.rows.erase(tables.rows.begin());
    send(browser, PacketDirection::Outgoing);
    send(Ip4(50, kThere4, 9, kHere4, 5353), PacketDirection::Incoming);
    std::map<std::string, AppTraffic> named = attribution.TakeNamed();
    EXPECT_EQ(named["firefox.exe"], Traffic(0, 0, 1000, 1));
    EXPECT_EQ(named["svchost.exe"], Traffic(50, 1, 0, 0));
    send(Ip4(50, kThere4, 9, kHere4, 5353), PacketDirection::Incoming);
    attribution.TakeNamed();
    EXPECT_EQ(tables.asked[100], 1);
    EXPECT_EQ(tables.asked[200], 1);
    EXPECT_EQ(tables.reads, 3);

    // An update without the flow forgets it; its process left the tables
    // too, and a new process with the same number is asked anew.
    send(Ip4(50, kThere4, 9, kHere4, 5353), PacketDirection::Incoming);
    attribution.TakeNamed();
    send(browser, PacketDirection::Outgoing);
    EXPECT_TRUE(attribution.TakeNamed().empty());
    tables.rows.push_back({kTcp, kHere4, 50000, kThere4, 443, false, 100});
    tables.names[100] = "chrome.exe";
    send(browser, PacketDirection::Outgoing);
    EXPECT_EQ(attribution.TakeNamed()["chrome.exe"], Traffic(0, 0, 1000, 1));
    EXPECT_EQ(tables.asked[100], 2);

    // Tables that cannot be read name nothing.
    tables.readable = false;
    tables.rows.clear();
    send(Ip4(50, kThere4, 9, kHere4, 7777), PacketDirection::Incoming);
    EXPECT_TRUE(attribution.TakeNamed().empty());
}

TEST(AppAttribution, MoreFlowsThanKeptLeaveTheRestUnnamed)
{
    FakeTables tables;
    tables.rows = {{kUdp, IpAddress{}, 5353, IpAddress{}, 0, false, 200}};
    tables.names = {{200, "svchost.exe"}};
    CAppAttribution attribution(tables);
    // One flow per remote port beyond the limit: the first ones are kept.
    const size_t flows = CAppAttribution::kMaxFlows + 100;
    for (size_t i = 0; i < flows; ++i) {
        const std::vector<uint8_t> d =
            Ip4(40, kThere4, uint16_t(1 + i % 60000), V4(198, 51, 100, uint8_t(i / 60000)), 5353);
        std::vector<uint8_t> in = d;
        std::memcpy(&in[16], kHere4.bytes.data(), 4);
        attribution.OnDatagram(in.data(), uint32_t(in.size()), 40, PacketDirection::Incoming,
                               IpVersion::V4);
    }
    EXPECT_EQ(attribution.TakeNamed()["svchost.exe"],
              Traffic(40 * CAppAttribution::kMaxFlows, CAppAttribution::kMaxFlows, 0, 0));
}

TEST(WinAppUsage, RowsAddUpToWhatWasCounted)
{
    FakeTables tables = Tables();
    MemoryUsageStorage storage;
    CWinAppUsage usage(tables, storage);
    const DayNumber day = DayFromDate(2026, 12, 15);
    ASSERT_TRUE(usage.Load(day).empty());
    const HourNumber hour = FirstHourOf(day) + 9;
    const auto counted = [&](const std::vector<uint8_t>& d, PacketDirection direction) {
        usage.Attribution().OnDatagram(d.data(), uint32_t(d.size()), uint32_t(d.size()), direction,
                                       IpVersion::V4);
        UsageCounts c;
        (direction == PacketDirection::Outgoing ? c.nUpBytes : c.nDownBytes) = d.size();
        (direction == PacketDirection::Outgoing ? c.nUpDatagrams : c.nDownDatagrams) = 1;
        c.nChargedBytes = d.size();
        usage.OnCounted(hour, c);
    };
    counted(Ip4(1500, kThere4, 443, kHere4, 50000, kTcp), PacketDirection::Incoming);
    counted(Ip4(60, kHere4, 50000, kThere4, 443, kTcp), PacketDirection::Outgoing);
    counted(Ip4(400, kThere4, 443, kHere4, 50001, kTcp), PacketDirection::Incoming);
    usage.EndRead();
    // What a read counted without a name waits one read for a late name (as
    // on every system), then is the rest's.
    usage.EndRead();

    const std::map<std::string, UsageCounts> rows = usage.History().ByApp(day, day + 1);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows.at("firefox.exe").nDownBytes, 1500u);
    EXPECT_EQ(rows.at("firefox.exe").nUpBytes, 60u);
    EXPECT_EQ(rows.at(kOtherApplication).nDownBytes, 400u);
    UsageCounts sum;
    for (const auto& [app, c] : rows)
        sum += c;
    EXPECT_EQ(sum.nDownBytes + sum.nUpBytes, 1960u);
    EXPECT_EQ(sum.nChargedBytes, 1960u);
    EXPECT_EQ(sum.nDownDatagrams + sum.nUpDatagrams, 3u);

    // Through the interface counters: all of it is this computer's.
    UsageCounts c;
    c.nDownBytes = 5000, c.nDownDatagrams = 4, c.nChargedBytes = 5000;
    usage.OnCounterTraffic(5000, 4, PacketDirection::Incoming);
    usage.OnCounted(hour, c);
    usage.EndRead();
    EXPECT_EQ(usage.History().ByApp(day, day + 1).at(kThisComputer).nDownBytes, 5000u);
    EXPECT_EQ(usage.History().ByApp(day, day + 1).at(kThisComputer).nDownDatagrams, 4u);

    // Kept in the shared file format.
    ASSERT_FALSE(usage.Flush(day).has_value());
    ASSERT_TRUE(storage.file.has_value());
    const AppUsageText kept = ParseAppUsageText(*storage.file);
    EXPECT_EQ(kept.problem, UsageText::None);
    EXPECT_EQ(kept.rows, usage.History().Rows());
}
