/*
 * Tests the counting arithmetic. CPacketAnalyzer::AddBytes adds a length to a unit count and to a
 * carry of leftover bytes under a unit size. The model's OnDatagram first applies the run state,
 * the direction and the IP version choice, then counts the same way. The Counting fixture restores
 * settings and then a state with a carry, so each row starts from a known count. The rows trace
 * exact units and carries, the count holding at INT64_MAX, and that a sum counted at once matches
 * the same lengths counted one by one.
 */
#include "FakePorts.h"
#include "PacketAnalyzer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A model counting under the unit size, from a kept carry.
struct Counting : ModelWorld
{
    // Settings are restored before the state, so the carry is counted under this unit size; the
    // running default lets OnDatagram count.
    Counting(int32_t unitSize, int32_t carry, int32_t runState = RUN_RUNNING)
    {
        MeterSettings s;
        s.nUnitSize = unitSize;
        model->RestoreSettings(s);
        MeterState st;
        st.nRunState = runState;
        st.nCarryBytes = carry;
        model->RestoreState(st);
    }
    int64_t Units() const { return model->State().nUnits; }
    int32_t Carry() const { return model->State().nCarryBytes; }
};

} // namespace

// One row: a unit size, a starting carry, lengths added one at a time, and the units and carry
// expected after them.
struct CarryRow
{
    const char* name;
    int32_t unitSize;
    int32_t carry;
    std::vector<uint32_t> lengths;
    int64_t units;
    int32_t carryAfter;
};

// Worked rows: 3 × 1500 = 4500 = 1 × 4096 + 404, and 65535 = 15 × 4096 + 4095. A carry of 3000
// over a unit of 1000 is drained with the 40 to 3 units and 40 left. 2147483646 + 65535 passes
// INT32_MAX, yet must give exactly 1 unit and 65534 left.
TEST(PacketAnalyzer, Carry)
{
    const CarryRow rows[] = {
        {"three 1500s", 4096, 0, {1500, 1500, 1500}, 1, 404},
        {"exactly one unit", 4096, 0, {4096}, 1, 0},
        {"carry completes a unit", 4096, 4056, {40}, 1, 0},
        {"then a fresh carry", 4096, 4056, {40, 100}, 1, 100},
        {"largest datagram", 4096, 0, {65535}, 15, 4095},
        {"largest then one byte", 4096, 0, {65535, 1}, 16, 0},
        {"unit of one byte", 1, 0, {1, 1500, 65535}, 67036, 0},
        {"empty datagram", 4096, 123, {0}, 0, 123},
        {"old carry, smaller unit", 1000, 3000, {40}, 3, 40},
        {"largest unit size, largest carry", 2147483647, 2147483646, {65535}, 1, 65534},
        // A unit size below 1 is never divided by: nothing is counted.
        {"unit size 0", 0, 0, {1500}, 0, 0},
        {"negative unit size", -4096, 0, {1500}, 0, 0},
    };
    for (const CarryRow& row : rows) {
        SCOPED_TRACE(row.name);
        int64_t units = 0;
        int32_t carry = row.carry;
        for (uint32_t len : row.lengths)
            CPacketAnalyzer::AddBytes(len, row.unitSize, units, carry);
        EXPECT_EQ(units, row.units);
        EXPECT_EQ(carry, row.carryAfter);
    }
}

// After each of 1000 datagrams, the units are the floor of the total over 4096, and units × 4096 +
// carry is the exact total.
TEST(PacketAnalyzer, CountIsTotalBytesOverUnitSize)
{
    int64_t units = 0;
    int32_t carry = 0;
    for (int k = 1; k <= 1000; ++k) {
        CPacketAnalyzer::AddBytes(1500, 4096, units, carry);
        ASSERT_EQ(units, int64_t(1500) * k / 4096);
        ASSERT_EQ(units * 4096 + carry, int64_t(1500) * k);
    }
}

// One row for a single OnDatagram of a 64-bit amount, starting from unitsBefore units and the
// given carry.
struct AmountRow
{
    const char* name;
    int64_t unitsBefore;
    int32_t unitSize;
    int32_t carry;
    uint64_t bytes;
    int64_t units;
    int32_t carryAfter;
};

// 4 GiB and a carry: 4095 + 4294967297 = 1048577 × 4096 exactly. In these rows, near INT64_MAX the
// count stops at kMax and the carry is the remainder of carry plus bytes over the unit. At kMax
// units, 4095 + 1 = 4096 would make one unit more, so the count stays kMax with carry 0. At kMax -
// 1 units, 100 + 5000 = 5100 = 4096 + 1004 fits exactly.
TEST(PacketAnalyzer, AmountAtOnce)
{
    constexpr int64_t kMax = INT64_MAX;
    const AmountRow rows[] = {
        {"nothing", 0, 4096, 7, 0, 0, 7},
        {"just below 4 GiB", 0, 4096, 0, 4294967295u, 1048575, 4095},
        {"exactly 4 GiB", 0, 4096, 0, uint64_t(1) << 32, 1048576, 0},
        {"4 GiB and a carry", 0, 4096, 4095, (uint64_t(1) << 32) + 1, 1048577, 0},
        {"5 s at 10 Gbit/s", 0, 1000, 999, 6250000001, 6250001, 0},
        {"largest unit and carry, 2^63 bytes", 0, 2147483647, 2147483646, uint64_t(1) << 63,
         4294967299, 1},
        {"every 64-bit amount", 0, 2147483647, 2147483646, UINT64_MAX, 8589934597, 2},
        {"unit size 0", 0, 0, 5, uint64_t(1) << 40, 0, 5},
        // At the limit the count stops at the largest it can hold, never wraps.
        {"just fits", kMax - 8, 1, 0, 8, kMax, 0},
        {"one datagram too many", kMax - 8, 1, 0, 128, kMax, 0},
        {"the carry's unit", kMax, 4096, 4095, 1, kMax, 0},
        {"fits exactly, carry kept", kMax - 1, 4096, 100, 5000, kMax, 1004},
        {"every 64-bit amount at unit 1", 0, 1, 2147483646, UINT64_MAX, kMax, 0},
        {"every 64-bit amount at the limit", kMax - 1, 2147483647, 2147483646, UINT64_MAX, kMax, 2},
        {"huge but room enough", kMax - 4294967299, 2147483647, 2147483646, uint64_t(1) << 63, kMax,
         1},
    };
    for (const AmountRow& row : rows) {
        SCOPED_TRACE(row.name);
        Counting c(row.unitSize, row.carry);
        EditState(*c.model, [&](MeterState& s) { s.nUnits = row.unitsBefore; });
        c.model->OnDatagram(row.bytes, PacketDirection::Incoming, IpVersion::V4);
        EXPECT_EQ(c.Units(), row.units);
        EXPECT_EQ(c.Carry(), row.carryAfter);
        // The fee from a count held at INT64_MAX must not come out negative.
        c.model->CalcFee();
        EXPECT_GE(c.model->Fee(), 0);
    }
}

TEST(PacketAnalyzer, SumAtOnceEqualsOneByOne)
{
    // With a fixed unit size, adding lengths one by one with the carry and
    // adding their sum give the same units and carry.
    for (int unitSize : {1, 7, 1500, 4096, 65536}) {
        SCOPED_TRACE(unitSize);
        // Both start one byte short of a unit, so the first byte completes a unit in each. The
        // lengths 28 + (k × 7919) mod 65508 run from 28 to 65535.
        Counting oneByOne(unitSize, unitSize - 1), atOnce(unitSize, unitSize - 1);
        uint64_t sum = 0;
        for (uint32_t k = 0; k < 500; ++k) {
            const uint32_t len = 28 + (k * 7919u) % 65508u;
            oneByOne.model->OnDatagram(len, PacketDirection::Outgoing, IpVersion::V6);
            sum += len;
        }
        atOnce.model->OnDatagram(sum, PacketDirection::Outgoing, IpVersion::V6);
        EXPECT_EQ(atOnce.Units(), oneByOne.Units());
        EXPECT_EQ(atOnce.Carry(), oneByOne.Carry());
    }
}

// Other-host traffic counts under none of these choices, and a choice outside the list (-1) counts
// both directions, as all does.
TEST(PacketAnalyzer, Direction)
{
    struct Row
    {
        const char* name;
        int choice;
        bool incoming, outgoing, otherHost;
    };
    const Row rows[] = {
        {"all", DIR_ALL, true, true, false},
        {"download", DIR_DOWNLOAD, true, false, false},
        {"upload", DIR_UPLOAD, false, true, false},
        {"no selection", -1, true, true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(DirectionCounts(row.choice, PacketDirection::Incoming), row.incoming);
        EXPECT_EQ(DirectionCounts(row.choice, PacketDirection::Outgoing), row.outgoing);
        EXPECT_EQ(DirectionCounts(row.choice, PacketDirection::OtherHost), row.otherHost);
    }
}

// With the default unit of 4096, the carry of 4000 plus 1000 bytes is 5000 = 1 unit + 904, so a
// charged row reads 1 and 904.
TEST(PacketAnalyzer, OnDatagramCharges)
{
    using D = PacketDirection;
    using V = IpVersion;
    struct Row
    {
        const char* name;
        int runState;
        int choice;
        bool ipv4, ipv6;
        D direction;
        V version;
        bool charged;
    };
    const Row rows[] = {
        {"running, all, IPv4 in", RUN_RUNNING, DIR_ALL, true, true, D::Incoming, V::V4, true},
        {"running, all, IPv6 out", RUN_RUNNING, DIR_ALL, true, true, D::Outgoing, V::V6, true},
        {"paused", RUN_PAUSED, DIR_ALL, true, true, D::Incoming, V::V4, false},
        {"stopped", RUN_STOPPED, DIR_ALL, true, true, D::Outgoing, V::V4, false},
        {"download only, upload", RUN_RUNNING, DIR_DOWNLOAD, true, true, D::Outgoing, V::V6, false},
        {"upload only, upload", RUN_RUNNING, DIR_UPLOAD, true, true, D::Outgoing, V::V6, true},
        {"other host", RUN_RUNNING, DIR_ALL, true, true, D::OtherHost, V::V4, false},
        {"IPv6 switched off", RUN_RUNNING, DIR_ALL, true, false, D::Incoming, V::V6, false},
        {"IPv6 off, IPv4 still", RUN_RUNNING, DIR_ALL, true, false, D::Incoming, V::V4, true},
        {"IPv4 switched off", RUN_RUNNING, DIR_ALL, false, true, D::Incoming, V::V4, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ModelWorld w;
        MeterSettings s;
        s.nDirection = row.choice;
        s.captureChoice.bIpv4 = row.ipv4;
        s.captureChoice.bIpv6 = row.ipv6;
        w.model->RestoreSettings(s);
        MeterState st;
        st.nRunState = row.runState;
        st.nCarryBytes = 4000;
        w.model->RestoreState(st);
        w.model->OnDatagram(1000, row.direction, row.version);
        // A stopped measurement came back without its carry.
        const int32_t carryBefore = row.runState == RUN_STOPPED ? 0 : 4000;
        EXPECT_EQ(w.model->State().nUnits, row.charged ? 1 : 0);
        EXPECT_EQ(w.model->State().nCarryBytes, row.charged ? 904 : carryBefore);
    }
}

// The model keeps the carry between datagrams: 3 × 1500 = 4500 gives 1 unit and 404 over, as
// AddBytes does; IPv6 counts under the default choice.
TEST(PacketAnalyzer, OnDatagramCarriesAcrossDatagrams)
{
    ModelWorld w;
    w.model->StartMeasuring();
    for (uint32_t len : {1500u, 1500u, 1500u})
        w.model->OnDatagram(len, PacketDirection::Incoming, IpVersion::V6);
    EXPECT_EQ(w.model->State().nUnits, 1);
    EXPECT_EQ(w.model->State().nCarryBytes, 404);
}
