// Counting from the interface counters: exactly what grew, as IP bytes, on
// the interface the shared rule chooses, following it as it comes and goes.
#include "CaptureFakes.h"
#include "CounterCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class Recorder : public ICaptureListener
{
public:
    void OnTraffic(uint64_t bytes, uint64_t datagrams, PacketDirection direction) override
    {
        (direction == PacketDirection::Incoming ? in : out) += bytes;
        (direction == PacketDirection::Incoming ? inDatagrams : outDatagrams) += datagrams;
    }
    void OnDatagram(uint32_t, PacketDirection, IpVersion) override { ADD_FAILURE(); }
    void OnInterfaceChanged(const std::string& name) override { watched.push_back(name); }
    void OnAlert(const std::string& text) override { alerts.push_back(text); }

    uint64_t in = 0, out = 0;
    uint64_t inDatagrams = 0, outDatagrams = 0;
    std::vector<std::string> watched;
    std::vector<std::string> alerts;
};

TEST(CounterCapture, HandsOverExactlyWhatGrewAsIpBytes)
{
    FakeInterfaceTable table;
    table.Add(1, "lo", 0);
    table.interfaces[1].facts.loopback = true;
    table.Add(2, "이더넷");
    table.Pass(2, true, 500, 1500); // before the program started: never charged
    Recorder recorder;
    CCounterCapture capture(table, recorder);
    capture.Open(CaptureChoice{});
    EXPECT_EQ(recorder.watched, std::vector<std::string>{"이더넷"});

    table.Pass(2, true, 100, 1000);
    table.Pass(2, false, 3, 52);
    table.Pass(1, true, 9, 9999); // another interface
    capture.Collect();
    EXPECT_EQ(recorder.in, 100000u);
    EXPECT_EQ(recorder.out, 156u);
    // The usage record keeps datagrams: the packets, not the readings.
    EXPECT_EQ(recorder.inDatagrams, 100u);
    EXPECT_EQ(recorder.outDatagrams, 3u);
    capture.Collect(); // nothing new
    EXPECT_EQ(recorder.in, 100000u);
    EXPECT_EQ(recorder.inDatagrams, 100u);
    EXPECT_TRUE(recorder.alerts.empty());
}

TEST(CounterCapture, TakesOffTheLinkHeaderOnlyWhereThereIsOne)
{
    struct Row
    {
        uint32_t linkHeader;
        uint64_t packets, ipBytes;
    };
    const Row rows[] = {{14, 1, 28}, {14, 7, 1500}, {0, 7, 1500}, {0, 1, 1}};
    for (const Row& r : rows) {
        FakeInterfaceTable table;
        table.Add(5, "wan", r.linkHeader);
        Recorder recorder;
        CCounterCapture capture(table, recorder);
        capture.Open(CaptureChoice{});
        table.Pass(5, false, r.packets, r.ipBytes);
        capture.Collect();
        EXPECT_EQ(recorder.out, r.packets * r.ipBytes) << r.linkHeader << " " << r.ipBytes;
    }
}

TEST(CounterCapture, ACounterThatStartsAgainCountsFromZero)
{
    FakeInterfaceTable table;
    table.Add(2, "eth");
    table.Pass(2, true, 10, 1000);
    Recorder recorder;
    CCounterCapture capture(table, recorder);
    capture.Open(CaptureChoice{});
    table.counters[2] = {};      // the adapter was reset
    table.Pass(2, true, 2, 100); // and carried this since
    capture.Collect();
    EXPECT_EQ(recorder.in, 200u);
}

TEST(CounterCapture, FollowsTheInterfaceAsItGoesAndComesBack)
{
    FakeInterfaceTable table;
    table.Add(2, "ppp0", 0);
    Recorder recorder;
    CCounterCapture capture(table, recorder);
    capture.Open(CaptureChoice{});
    table.Pass(2, true, 1, 700);
    table.Remove(2); // the modem hung up before the tick
    capture.Collect();
    EXPECT_EQ(recorder.watched, (std::vector<std::string>{"ppp0", ""}));
    EXPECT_FALSE(capture.Watching());
    // Gone without a last reading: what it carried since then is unknown.
    EXPECT_EQ(recorder.in, 0u);
    EXPECT_EQ(recorder.alerts,
              std::vector<std::string>{"Unable to obtain selected network adapter!"});

    // It comes back with new counters: all they hold passed since it came
    // back, before the program looked, and counts.
    table.counters[2] = {};
    table.Pass(2, true, 4, 250);
    table.order.push_back(2);
    capture.Collect();
    EXPECT_EQ(recorder.watched.back(), "ppp0");
    EXPECT_EQ(recorder.in, 1000u);
    table.Pass(2, true, 1, 300);
    capture.Collect();
    EXPECT_EQ(recorder.in, 1300u);
    EXPECT_EQ(recorder.alerts.size(), 1u);
}

// A link that comes back, or is made anew, within an update or between two,
// seen by a notice or only at the next reading: every byte it carried is
// counted once, whatever its counters did meanwhile. Each row: what happens
// between two readings of a watched link that carried 10 x 1000 bytes so far.
TEST(CounterCapture, ALinkMadeAnewOrBackIsCountedFromZero)
{
    struct Row
    {
        const char* name;
        // Changes the table; returns the IP bytes passed on the watched link
        // since the last reading, as the kernel counted them.
        uint64_t (*happen)(FakeInterfaceTable& table, CCounterCapture& capture);
    };
    const Row rows[] = {
        {"made anew under the same LUID, passing the old counters within one update",
         [](FakeInterfaceTable& t, CCounterCapture&) -> uint64_t {
             t.Pass(2, true, 1, 500); // before it went: lost with the old link
             t.Recreate(2);
             t.Pass(2, true, 100, 1000); // octets and packets above the old ones
             return 100000;
         }},
        {"gone at a notice, back with counters passing the old ones",
         [](FakeInterfaceTable& t, CCounterCapture& c) -> uint64_t {
             t.Remove(2);
             c.OnInterfacesChanged();
             t.counters[2] = {};
             t.order.push_back(2);
             t.Pass(2, true, 100, 1000); // above the old counters
             return 100000;
         }},
        {"gone at a notice and back by the next, before the reading",
         [](FakeInterfaceTable& t, CCounterCapture& c) -> uint64_t {
             t.unreadable.insert(2);
             c.OnInterfacesChanged();
             t.unreadable.erase(2);
             t.counters[2] = {};
             t.Pass(2, true, 100, 1000); // above the old counters
             c.OnInterfacesChanged();
             t.Pass(2, true, 1, 1000);
             return 101000;
         }},
        {"made anew with a new LUID (wine: a new index), the old one still listed as gone",
         [](FakeInterfaceTable& t, CCounterCapture&) -> uint64_t {
             t.unreadable.insert(2);
             t.interfaces[2].facts.up = false;
             t.Add(7, "eth");
             t.Pass(7, true, 3, 1000);
             return 3000;
         }},
        {"the same made anew by a notice, counted there and at the reading",
         [](FakeInterfaceTable& t, CCounterCapture& c) -> uint64_t {
             t.Remove(2);
             t.Add(7, "eth");
             t.Pass(7, true, 3, 1000);
             c.OnInterfacesChanged();
             t.Pass(7, true, 2, 1000);
             return 5000;
         }},
        {"made anew with a new LUID, the old one listed on with the new link's counters (wine)",
         [](FakeInterfaceTable& t, CCounterCapture&) -> uint64_t {
             t.Add(7, "eth");
             t.interfaces[7].facts.ipv4 = false; // the addresses stay with the old LUID
             t.Pass(7, true, 100, 1000);         // above the old counters
             t.counters[2] = t.counters[7];
             return 100000;
         }},
        {"one counter went back: all of them started again",
         [](FakeInterfaceTable& t, CCounterCapture&) -> uint64_t {
             t.counters[2] = {};
             t.Pass(2, true, 5, 20000); // octets above the old ones, packets below
             return 100000;
         }},
        {"down and up again, counters kept: only the growth",
         [](FakeInterfaceTable& t, CCounterCapture& c) -> uint64_t {
             t.interfaces[2].facts.up = false;
             c.OnInterfacesChanged();
             t.interfaces[2].facts.up = true;
             c.OnInterfacesChanged();
             t.Pass(2, true, 2, 1000);
             return 2000;
         }},
    };
    for (const Row& r : rows) {
        FakeInterfaceTable table;
        table.Add(2, "eth");
        table.Pass(2, true, 50, 1500); // before the start: never charged
        Recorder recorder;
        CCounterCapture capture(table, recorder);
        capture.Open(CaptureChoice{});
        table.Pass(2, true, 10, 1000);
        capture.Collect();
        ASSERT_EQ(recorder.in, 10000u) << r.name;
        const uint64_t passed = r.happen(table, capture);
        capture.Collect();
        EXPECT_EQ(recorder.in, 10000u + passed) << r.name;
        EXPECT_EQ(recorder.watched.back(), "eth") << r.name;
        capture.Collect(); // nothing more
        EXPECT_EQ(recorder.in, 10000u + passed) << r.name;
    }
}

// A link there at the last look, chosen only now, starts from its counters at
// that look; one that appeared since, from zero; at a start or a new choice,
// every link from its counters then.
TEST(CounterCapture, WhereCountingStartsOnALinkChosenLater)
{
    FakeInterfaceTable table;
    table.Add(2, "eth0");
    table.Add(3, "eth1");
    table.Pass(3, true, 9, 1000); // before the start
    Recorder recorder;
    CCounterCapture capture(table, recorder);
    capture.Open(CaptureChoice{});
    EXPECT_EQ(capture.WatchedName(), "eth0");
    table.Pass(3, true, 4, 1000); // on eth1 while eth0 is measured
    capture.Collect();            // a look: eth1 is there
    table.Remove(2);
    table.Pass(3, true, 2, 1000);
    capture.Collect();
    EXPECT_EQ(capture.WatchedName(), "eth1");
    EXPECT_EQ(recorder.in, 2000u);
}

TEST(CounterCapture, AStartBeforeTheNetworkSaysSoOnceAndCountsWhenItComes)
{
    FakeInterfaceTable table;
    Recorder recorder;
    CCounterCapture capture(table, recorder);
    capture.Open(CaptureChoice{});
    capture.Collect();
    capture.Collect();
    EXPECT_EQ(recorder.alerts,
              std::vector<std::string>{"Unable to obtain selected network adapter!"});
    EXPECT_TRUE(recorder.watched.empty());
    table.Add(3, "Wi-Fi");
    capture.OnInterfacesChanged();
    table.Pass(3, true, 2, 60);
    capture.Collect();
    EXPECT_EQ(recorder.watched, std::vector<std::string>{"Wi-Fi"});
    EXPECT_EQ(recorder.in, 120u);
}

TEST(CounterCapture, ANamedInterfaceAndASwitchChargeEachOnlyItsOwnTraffic)
{
    FakeInterfaceTable table;
    table.Add(2, "이더넷");
    table.Add(3, "VPN", 0);
    Recorder recorder;
    CCounterCapture capture(table, recorder);
    CaptureChoice choice;
    choice.strInterface = "VPN";
    capture.Open(choice);
    EXPECT_EQ(capture.WatchedName(), "VPN");
    table.Pass(2, true, 1, 5000);
    table.Pass(3, true, 1, 400);
    capture.Collect();
    EXPECT_EQ(recorder.in, 400u);

    // "자동" again: the first interface with IPv4 is watched from now on,
    // after what the VPN counted up to the switch is charged.
    table.Pass(3, true, 1, 100);
    capture.Open(CaptureChoice{});
    EXPECT_EQ(recorder.in, 500u);
    table.Pass(2, true, 1, 1000);
    table.Pass(3, true, 1, 9999);
    capture.Collect();
    EXPECT_EQ(recorder.in, 1500u);
    EXPECT_EQ(recorder.watched, (std::vector<std::string>{"VPN", "이더넷"}));
}

} // namespace
