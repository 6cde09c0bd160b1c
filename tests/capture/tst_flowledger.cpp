// The growth of flows between reads of the in-kernel counter's table and
// slots: each CPU's share of a flow counts only beyond what it ever showed,
// so a run handed over between the reads of the table and of the slots is
// neither lost nor counted twice, and an entry made anew starts from zero.

#include "FlowTable.h"

#include <QTest>

#include <cstring>

namespace {

// The program's key of an IPv4 UDP datagram from source to destination.
FlowId Raw(uint8_t source, uint8_t destination, uint16_t sourcePort, uint16_t destinationPort)
{
    FlowId raw{};
    const uint8_t bytes[12] = {10,
                               0,
                               0,
                               source,
                               10,
                               0,
                               0,
                               destination,
                               uint8_t(sourcePort >> 8),
                               uint8_t(sourcePort),
                               uint8_t(destinationPort >> 8),
                               uint8_t(destinationPort)};
    std::memcpy(raw.data(), bytes, sizeof bytes);
    raw[36] = 17; // protocol
    return raw;
}

// This host's side first, as the reader gives flows.
FlowId Flow(uint8_t local, uint8_t remote, uint16_t localPort, uint16_t remotePort)
{
    KernelFlowKey key{};
    key.local[0] = key.remote[0] = 10;
    key.local[3] = local;
    key.remote[3] = remote;
    key.localPort = uint16_t(localPort >> 8 | (localPort & 0xff) << 8);
    key.remotePort = uint16_t(remotePort >> 8 | (remotePort & 0xff) << 8);
    key.protocol = 17;
    FlowId id{};
    std::memcpy(id.data(), &key, sizeof key);
    return id;
}

const FlowId kOut = Raw(1, 2, 4000, 53); // this host (1) sends
const FlowId kIn = Raw(2, 1, 53, 4000);  // and is answered

FlowPart Part(const FlowId& raw, int cpu, uint64_t born, uint64_t bytes, uint64_t datagrams)
{
    FlowPart part;
    part.raw = raw;
    part.cpu = cpu;
    part.born = born;
    (raw == kIn ? part.in : part.out) = {bytes, datagrams};
    return part;
}

using Read = std::vector<FlowPart>;
struct Grown
{
    uint64_t in = 0, out = 0; // bytes
};

} // namespace
Q_DECLARE_METATYPE(std::vector<Read>)
Q_DECLARE_METATYPE(std::vector<Grown>)

class TestFlowLedger : public QObject
{
    Q_OBJECT
private slots:
    void growthBetweenReads_data();
    void growthBetweenReads();
    void bothDirectionsOneFlow();
};

void TestFlowLedger::growthBetweenReads_data()
{
    // Reads of the one conversation and the growth each gives (bytes of the
    // datagrams in and out).
    QTest::addColumn<std::vector<Read>>("reads");
    QTest::addColumn<std::vector<Grown>>("growth");
    QTest::newRow("a run in its slot, then handed over and grown")
        << std::vector<Read>{{Part(kOut, 0, 1, 100, 1)},
                             {Part(kOut, 0, 1, 300, 3)},
                             {Part(kOut, 0, 1, 300, 3)}}
        << std::vector<Grown>{{0, 100}, {0, 200}, {0, 0}};
    // 100 in the slot; handed over after the table was read, so the second
    // read finds it in neither; the third finds it in the table.
    QTest::newRow("a hand-over between the reads of table and slots")
        << std::vector<Read>{{Part(kOut, 0, 1, 100, 1)},
                             {Part(kOut, 0, 1, 0, 0)},
                             {Part(kOut, 0, 1, 100, 1)},
                             {Part(kOut, 0, 1, 160, 2)}}
        << std::vector<Grown>{{0, 100}, {0, 0}, {0, 0}, {0, 60}};
    QTest::newRow("the entry dropped and made anew")
        << std::vector<Read>{{Part(kOut, 0, 1, 300, 3)}, {}, {Part(kOut, 0, 2, 40, 1)}}
        << std::vector<Grown>{{0, 300}, {0, 0}, {0, 40}};
    QTest::newRow("made anew between two reads")
        << std::vector<Read>{{Part(kOut, 0, 1, 300, 3)}, {Part(kOut, 0, 5, 40, 1)}}
        << std::vector<Grown>{{0, 300}, {0, 40}};
    // Each CPU's share on its own: one dips while the other grows.
    QTest::newRow("two CPUs")
        << std::vector<Read>{{Part(kOut, 0, 1, 100, 1), Part(kOut, 1, 7, 50, 1)},
                             {Part(kOut, 0, 1, 200, 2), Part(kOut, 1, 7, 0, 0)},
                             {Part(kOut, 0, 1, 200, 2), Part(kOut, 1, 7, 80, 2)}}
        << std::vector<Grown>{{0, 150}, {0, 100}, {0, 30}};
    QTest::newRow("both directions")
        << std::vector<Read>{{Part(kOut, 0, 1, 100, 1), Part(kIn, 1, 2, 70, 1)},
                             {Part(kOut, 0, 1, 100, 1), Part(kIn, 1, 2, 170, 2)}}
        << std::vector<Grown>{{70, 100}, {100, 0}};
}

void TestFlowLedger::growthBetweenReads()
{
    QFETCH(std::vector<Read>, reads);
    QFETCH(std::vector<Grown>, growth);
    CFlowLedger ledger;
    for (size_t i = 0; i < reads.size(); ++i) {
        Grown got;
        for (const FlowSample& flow : ledger.Update(reads[i])) {
            // Both raw keys are one conversation of this host's port 4000.
            QCOMPARE(flow.id, Flow(1, 2, 4000, 53));
            got.in += flow.in.bytes;
            got.out += flow.out.bytes;
        }
        QCOMPARE(got.in, growth[i].in);
        QCOMPARE(got.out, growth[i].out);
    }
}

void TestFlowLedger::bothDirectionsOneFlow()
{
    // The answer alone, and a datagram of this host to itself (both
    // directions under one key): each under its own side's flow.
    CFlowLedger ledger;
    FlowPart self = Part(Raw(1, 1, 5000, 6000), 0, 1, 10, 1);
    self.in = {10, 1};
    const std::vector<FlowSample> growth = ledger.Update({Part(kIn, 0, 1, 70, 1), self});
    QCOMPARE(growth.size(), size_t(2));
    std::map<FlowId, FlowSample> byId;
    for (const FlowSample& flow : growth)
        byId[flow.id] = flow;
    QCOMPARE(byId.at(Flow(1, 2, 4000, 53)).in.bytes, uint64_t(70));
    QCOMPARE(byId.at(Flow(1, 1, 5000, 6000)).in.bytes, uint64_t(10));
    QCOMPARE(byId.at(Flow(1, 1, 5000, 6000)).out.bytes, uint64_t(10));
    QCOMPARE(ledger.Flows().size(), size_t(2));
}

QTEST_APPLESS_MAIN(TestFlowLedger)
#include "tst_flowledger.moc"
