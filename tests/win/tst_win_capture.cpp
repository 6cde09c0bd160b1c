// The Windows program's choice of capture, on a fake interface table and a
// fake socket layer: with administrator rights raw sockets count as soon as
// an interface qualifies, a start before the network waits and says so once,
// and raw sockets the system refuses leave the counting to the interface
// counters with a line that says so.
#include "CaptureFakes.h"
#include "WinCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const std::string kNoAdapter = "Unable to obtain selected network adapter!";
const std::string kRefusedOnEth =
    "capture: raw sockets refused on \"eth\"; counting from the interface counters "
    "(IPv4 and IPv6 together)";
const std::string kRawSockets = "capture: counting every datagram through raw sockets";
const std::string kCounters =
    "capture: counting from the interface counters (IPv4 and IPv6 together)";

using Lines = std::vector<std::string>;

class Recorder : public ICaptureListener
{
public:
    void OnTraffic(uint64_t bytes, uint64_t, PacketDirection) override { counterBytes += bytes; }
    void OnDatagram(uint32_t length, PacketDirection, IpVersion) override
    {
        datagramBytes += length;
    }
    void OnInterfaceChanged(const std::string& name) override { watched.push_back(name); }
    void OnAlert(const std::string& text) override { alerts.push_back(text); }

    uint64_t counterBytes = 0, datagramBytes = 0;
    Lines watched; // "" while it waits for an interface
    Lines alerts;
};

// One capture with what it works on.
struct Rig
{
    explicit Rig(bool administrator)
        : capture(table, administrator ? &layer : nullptr, recorder,
                  [this](const std::string& line) { log.push_back(line); })
    {
    }
    void AddEth() { table.Add(2, "eth", 14, true, {here}); }

    const IpAddress here = V4(192, 0, 2, 10), there = V4(198, 51, 100, 7);
    FakeInterfaceTable table;
    FakeSocketLayer layer;
    Recorder recorder;
    Lines log;
    CWinCapture capture;
};

// Started as administrator before any interface is up: it waits (said once,
// whatever the ticks and notices meanwhile), then counts through raw sockets
// on the interface that appears, found by a notice or, where the system sends
// none (wine), at a tick.
TEST(WinCapture, AnAdministratorStartBeforeTheNetworkCountsThroughRawSocketsOnceItComes)
{
    for (const bool byNotice : {true, false}) {
        Rig s(true);
        s.capture.Start(CaptureChoice{});
        s.capture.Collect();
        s.capture.OnInterfacesChanged();
        s.capture.Collect();
        EXPECT_EQ(s.capture.Method(), CaptureMethod::RawSockets);
        EXPECT_EQ(s.recorder.alerts, Lines{kNoAdapter});
        EXPECT_EQ(s.recorder.watched, Lines{""});
        EXPECT_EQ(s.log, Lines{});
        EXPECT_EQ(s.layer.calls, Lines{});

        s.AddEth();
        byNotice ? s.capture.OnInterfacesChanged() : s.capture.Collect();
        EXPECT_EQ(s.capture.Method(), CaptureMethod::RawSockets) << byNotice;
        EXPECT_EQ(s.recorder.watched, (Lines{"", "eth"})) << byNotice;
        EXPECT_EQ(s.layer.calls, Lines{"create4"}) << byNotice;
        EXPECT_EQ(s.log, Lines{kRawSockets}) << byNotice;

        // Each datagram is read from the socket; the counters are not read.
        s.table.Pass(2, true, 5, 1000);
        s.layer.waiting = {Ipv4(1028, s.there, s.here)};
        s.capture.OnSocketRead(40);
        s.capture.Collect();
        EXPECT_EQ(s.recorder.datagramBytes, 1028u) << byNotice;
        EXPECT_EQ(s.recorder.counterBytes, 0u) << byNotice;
        EXPECT_EQ(s.recorder.alerts, Lines{kNoAdapter}) << byNotice;
    }
}

// The system refuses a step of the raw sockets on a real interface, at start
// or once the interface appears (a limited token, wine): no box, but the
// step and the change of method in the log and the step in the About box's
// note, and the counters count for the rest of the run.
TEST(WinCapture, RefusedRawSocketsLeaveTheCountingToTheCounters)
{
    struct Row
    {
        const char* name;
        bool FakeSocketLayer::*fail;
        bool beforeTheNetwork;
        std::string alert;
    };
    const Row rows[] = {
        {"receive-all", &FakeSocketLayer::failReceiveAll, false, "WSAIoCtl(SIO_RCVALL) failed"},
        {"receive-all later", &FakeSocketLayer::failReceiveAll, true,
         "WSAIoCtl(SIO_RCVALL) failed"},
        {"create later", &FakeSocketLayer::failCreate, true,
         "Creation of Socket(SOCK_RAW/IPPROTO_IP) failed"},
        {"bind", &FakeSocketLayer::failBind, false, "Bind call failed!"},
    };
    for (const Row& r : rows) {
        Rig s(true);
        s.layer.*(r.fail) = true;
        if (!r.beforeTheNetwork)
            s.AddEth();
        s.capture.Start(CaptureChoice{});
        if (r.beforeTheNetwork) {
            s.AddEth();
            s.capture.OnInterfacesChanged();
        }
        EXPECT_EQ(s.capture.Method(), CaptureMethod::InterfaceCounters) << r.name;
        const Lines alerts = r.beforeTheNetwork ? Lines{kNoAdapter} : Lines{};
        EXPECT_EQ(s.recorder.alerts, alerts) << r.name;
        EXPECT_EQ(s.log, (Lines{"capture: raw sockets: " + r.alert, kRefusedOnEth})) << r.name;
        EXPECT_EQ(s.capture.RawSocketNote(),
                  "원시 소켓을 쓸 수 없어 인터페이스 카운터로 계측합니다 (" + r.alert + ").")
            << r.name;
        const Lines watched = r.beforeTheNetwork ? Lines{"", "eth"} : Lines{"eth"};
        EXPECT_EQ(s.recorder.watched, watched) << r.name;

        s.table.Pass(2, true, 3, 500);
        s.capture.Collect();
        EXPECT_EQ(s.recorder.counterBytes, 1500u) << r.name;
        // Not tried again when the interfaces change; the interface going
        // away is said once in this choice, as without the rights.
        const size_t calls = s.layer.calls.size();
        s.capture.OnInterfacesChanged();
        s.table.Remove(2);
        s.capture.OnInterfacesChanged();
        s.capture.Collect();
        EXPECT_EQ(s.layer.calls.size(), calls) << r.name;
        EXPECT_EQ(s.capture.Method(), CaptureMethod::InterfaceCounters) << r.name;
        EXPECT_EQ(s.recorder.watched.back(), "") << r.name;
        EXPECT_EQ(s.recorder.alerts, Lines{kNoAdapter}) << r.name;
    }
}

// Where the counters cannot read the chosen interface, only raw sockets could
// have counted it: the refused steps are boxes then, as the missing adapter is.
TEST(WinCapture, RefusedRawSocketsOnAnInterfaceOnlyTheyCanCountAreSaid)
{
    Rig s(true);
    s.layer.failCreate = true;
    s.AddEth();
    s.table.unreadable.insert(2);
    s.capture.Start(CaptureChoice{});
    EXPECT_EQ(s.capture.Method(), CaptureMethod::InterfaceCounters);
    EXPECT_EQ(s.recorder.alerts,
              (Lines{"Creation of Socket(SOCK_RAW/IPPROTO_IP) failed", kNoAdapter}));
    EXPECT_FALSE(s.capture.RawSocketNote().empty());
}

// Raw sockets that open say nothing in the About box; a step that fails on
// an open socket (no notices: nothing would be counted) is still a box.
TEST(WinCapture, OpenRawSocketsLeaveNoNoteAndAFailedNoticeIsSaid)
{
    Rig s(true);
    s.AddEth();
    s.capture.Start(CaptureChoice{});
    EXPECT_EQ(s.capture.RawSocketNote(), "");
    EXPECT_EQ(s.recorder.alerts, Lines{});

    Rig t(true);
    t.layer.failNotify = true;
    t.AddEth();
    t.capture.Start(CaptureChoice{});
    EXPECT_EQ(t.capture.Method(), CaptureMethod::RawSockets);
    EXPECT_EQ(t.recorder.alerts, Lines{"WSAAsyncSelect failed"});
}

// Raw sockets follow the interface: closed while it is gone (said once as
// waiting, with no second message), opened again when it is back.
TEST(WinCapture, RawSocketsWaitWhileTheInterfaceIsGone)
{
    Rig s(true);
    s.AddEth();
    s.capture.Start(CaptureChoice{});
    s.table.Remove(2);
    s.capture.OnInterfacesChanged();
    s.capture.Collect();
    EXPECT_EQ(s.recorder.watched, (Lines{"eth", ""}));
    EXPECT_EQ(s.layer.calls, (Lines{"create4", "close40"}));

    s.table.order.push_back(2);
    s.capture.Collect();
    EXPECT_EQ(s.recorder.watched, (Lines{"eth", "", "eth"}));
    EXPECT_EQ(s.layer.calls, (Lines{"create4", "close40", "create4"}));
    s.layer.waiting = {Ipv4(60, s.here, s.there)};
    s.capture.OnSocketRead(40);
    EXPECT_EQ(s.recorder.datagramBytes, 60u);
    EXPECT_EQ(s.recorder.alerts, Lines{kNoAdapter});
    EXPECT_EQ(s.log, Lines{kRawSockets});
    EXPECT_EQ(s.capture.Method(), CaptureMethod::RawSockets);
}

// Without administrator rights the counters count; a start before the
// network waits, says so once, and counts once the interface is there.
TEST(WinCapture, WithoutAdministratorRightsTheCountersCount)
{
    Rig s(false);
    s.capture.Start(CaptureChoice{});
    s.capture.Collect();
    EXPECT_EQ(s.capture.Method(), CaptureMethod::InterfaceCounters);
    EXPECT_EQ(s.log, Lines{kCounters});
    EXPECT_EQ(s.recorder.alerts, Lines{kNoAdapter});
    EXPECT_EQ(s.recorder.watched, Lines{""});
    s.AddEth();
    s.capture.Collect();
    s.table.Pass(2, false, 2, 100);
    s.capture.Collect();
    EXPECT_EQ(s.recorder.counterBytes, 200u);
    EXPECT_EQ(s.recorder.watched, (Lines{"", "eth"}));
    EXPECT_EQ(s.recorder.alerts, Lines{kNoAdapter});
    EXPECT_EQ(s.layer.calls, Lines{});
}

} // namespace
