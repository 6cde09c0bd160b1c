// The shared model as the Windows program runs it: counting and the fee, built
// with mingw-w64 and run under wine.
#include "FeeCalc.h"
#include "MeterRecord.h"

#include <gtest/gtest.h>

namespace {

class QuietHost : public IMeterHost
{
public:
    void SetUpdateTimer(int) override {}
    void KillUpdateTimer() override {}
    void RedrawNow() override {}
};

TEST(WinMeterCore, ChargesWholeUnitsOnlyWhileRunning)
{
    QuietHost host;
    CMeterRecord record(&host);
    record.OnDatagram(100000, PacketDirection::Incoming, IpVersion::V4); // stopped: dropped
    record.StartMeasuring();
    // 100 datagrams of 1,000 bytes: 100,000 bytes are 24 units of 4,096 and 1,696 over.
    for (int i = 0; i < 100; ++i)
        record.OnDatagram(1000, PacketDirection::Incoming, IpVersion::V4);
    record.PauseMeasuring();
    record.OnDatagram(100000, PacketDirection::Outgoing, IpVersion::V6); // paused: dropped
    record.CalcFee();
    EXPECT_EQ(record.m_nUnits, 24);
    EXPECT_EQ(record.m_nCarryBytes, 1696);
    EXPECT_EQ(record.m_nFee, 24);
}

TEST(WinMeterCore, FeeOfBothTariffsTruncatesTowardZero)
{
    struct Row
    {
        int32_t mode;
        int64_t units;
        float unitFee;
        int32_t expected;
    };
    const Row rows[] = {
        {FEE_PER_UNIT, 1000, 0.7f, 699}, // 0.7f is 0.699999988...
        {FEE_PER_UNIT, 123456, 0.5f, 61728},
        {FEE_BASE_PACKAGE, 19999, 1.0f, 14000},
        {FEE_BASE_PACKAGE, 20010, 0.7f, 14006},
    };
    for (const Row& r : rows)
        EXPECT_EQ(ComputeFee(r.mode, r.units, r.unitFee, 20000, 14000), r.expected)
            << "mode " << r.mode << ", " << r.units << " units";
}

} // namespace
