// The raw-socket capture on a fake socket layer (wine refuses receive-all):
// the opening steps and their messages, and every datagram measured by the
// shared length rule with its direction and version.
#include "CaptureFakes.h"
#include "RawCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

struct Seen
{
    uint32_t length;
    PacketDirection direction;
    IpVersion version;
    bool operator==(const Seen&) const = default;
};

class Recorder : public ICaptureListener
{
public:
    void OnTraffic(uint64_t, uint64_t, PacketDirection) override { ADD_FAILURE(); }
    void OnDatagram(uint32_t length, PacketDirection direction, IpVersion version) override
    {
        seen.push_back({length, direction, version});
    }
    void OnInterfaceChanged(const std::string&) override {}
    void OnAlert(const std::string& text) override { alerts.push_back(text); }

    std::vector<Seen> seen;
    std::vector<std::string> alerts;
};

std::vector<uint8_t> Ipv6(uint16_t payload, const IpAddress& from, const IpAddress& to)
{
    std::vector<uint8_t> d(40 + payload);
    d[0] = 0x60;
    d[4] = uint8_t(payload >> 8), d[5] = uint8_t(payload);
    d[6] = 17;
    std::memcpy(&d[8], from.bytes.data(), 16);
    std::memcpy(&d[24], to.bytes.data(), 16);
    return d;
}

TEST(RawCapture, EveryDatagramThroughTheSharedRuleWithItsDirectionAndVersion)
{
    FakeSocketLayer layer;
    Recorder recorder;
    CRawCapture capture(layer, recorder);
    const IpAddress here4 = V4(192, 0, 2, 10), there4 = V4(198, 51, 100, 7);
    const IpAddress here6 = V6(10), there6 = V6(99);
    ASSERT_TRUE(capture.Open({here4, here6}));
    EXPECT_EQ(capture.OpenSockets(), 2u);
    EXPECT_TRUE(recorder.alerts.empty());

    layer.waiting = {
        Ipv4(1028, there4, here4),
        Ipv4(60, here4, there4),
        Ipv4(46, there4, here4, 14), // Ethernet padding after the datagram
        Ipv4(65535, there4, here4),  // the largest IPv4 datagram fits
        Ipv6(1000, there6, here6),
        Ipv6(8, here6, there6),
        {0x45, 0x00}, // too short to read: counted as received
    };
    for (size_t i = 0, n = layer.waiting.size(); i < n; ++i)
        capture.OnReadable(i % 2 ? 40 : 60);
    const std::vector<Seen> expected = {
        {1028, PacketDirection::Incoming, IpVersion::V4},
        {60, PacketDirection::Outgoing, IpVersion::V4},
        {46, PacketDirection::Incoming, IpVersion::V4},
        {65535, PacketDirection::Incoming, IpVersion::V4},
        {1040, PacketDirection::Incoming, IpVersion::V6},
        {48, PacketDirection::Outgoing, IpVersion::V6},
        {2, PacketDirection::Incoming, IpVersion::V4},
    };
    EXPECT_EQ(recorder.seen, expected);
}

TEST(RawCapture, EachFailingStepSaysWhatFailed)
{
    struct Row
    {
        const char* name;
        bool FakeSocketLayer::*fail;
        std::vector<std::string> alerts;
        size_t sockets;
    };
    const Row rows[] = {
        {"create",
         &FakeSocketLayer::failCreate,
         {"Creation of Socket(SOCK_RAW/IPPROTO_IP) failed",
          "Creation of Socket(SOCK_RAW/IPPROTO_IPV6) failed"},
         0},
        {"bind", &FakeSocketLayer::failBind, {"Bind call failed!", "Bind call failed!"}, 0},
        {"receive-all",
         &FakeSocketLayer::failReceiveAll,
         {"WSAIoCtl(SIO_RCVALL) failed", "WSAIoCtl(SIO_RCVALL) failed"},
         0},
        // Open, but nothing will ever be read: said, and kept open.
        {"notify",
         &FakeSocketLayer::failNotify,
         {"WSAAsyncSelect failed", "WSAAsyncSelect failed"},
         2},
    };
    for (const Row& r : rows) {
        FakeSocketLayer layer;
        layer.*(r.fail) = true;
        Recorder recorder;
        CRawCapture capture(layer, recorder);
        EXPECT_EQ(capture.Open({V4(192, 0, 2, 1), V6(1)}), r.sockets > 0) << r.name;
        EXPECT_EQ(recorder.alerts, r.alerts) << r.name;
        EXPECT_EQ(capture.OpenSockets(), r.sockets) << r.name;
    }
}

TEST(RawCapture, NoAddressNoSocket)
{
    FakeSocketLayer layer;
    Recorder recorder;
    CRawCapture capture(layer, recorder);
    EXPECT_FALSE(capture.Open({}));
    EXPECT_EQ(recorder.alerts,
              std::vector<std::string>{"Unable to obtain selected network adapter!"});
    EXPECT_TRUE(layer.calls.empty());
}

// A notice whose datagram is gone, or one for a socket closed since, is no
// failure and no box; a read that really fails is told with its code.
TEST(RawCapture, OnlyARealReadFailureIsAnAlert)
{
    FakeSocketLayer layer;
    Recorder recorder;
    CRawCapture capture(layer, recorder);
    ASSERT_TRUE(capture.Open({V4(192, 0, 2, 1)}));
    capture.OnReadable(40); // told, but nothing waits after all (would block)
    EXPECT_TRUE(recorder.alerts.empty());
    EXPECT_TRUE(recorder.seen.empty());

    // A notice queued for a socket that is not open (closed, or never ours)
    // reads nothing at all: its handle may be another socket's by now.
    layer.waiting = {Ipv4(100, V4(198, 51, 100, 7), V4(192, 0, 2, 1))};
    capture.OnReadable(60);
    capture.Close();
    capture.OnReadable(40);
    EXPECT_TRUE(recorder.alerts.empty());
    EXPECT_TRUE(recorder.seen.empty());
    EXPECT_EQ(layer.calls, (std::vector<std::string>{"create4", "receive40", "close40"}));

    ASSERT_TRUE(capture.Open({V4(192, 0, 2, 1)}));
    layer.failReceive = 10050; // WSAENETDOWN
    capture.OnReadable(40);
    EXPECT_EQ(recorder.alerts, std::vector<std::string>{"WSARecv failed. Code 10050"});
    layer.failReceive = 0;
    capture.OnReadable(40);
    EXPECT_EQ(recorder.seen, (std::vector<Seen>{{100, PacketDirection::Incoming, IpVersion::V4}}));
}

} // namespace
