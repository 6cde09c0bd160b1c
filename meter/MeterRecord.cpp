/*
 * CMeterRecord keeps a meter's settings and count as plain members and acts through an IMeterHost
 * for timers, traffic collection and redraws. Each command collects the host's pending traffic
 * before changing the run state, and the run state decides both whether datagrams count and
 * whether stopping the update timer reaches the host. Settings and state are copied to and from
 * their value types through one field list each, used in both directions.
 */
#include "MeterRecord.h"

#include "FeeCalc.h"

CMeterRecord::CMeterRecord(IMeterHost* pHost) : m_pHost(pHost) {}

void CMeterRecord::StartUpdateTimer()
{
    m_pHost->SetUpdateTimer(UpdatePeriod(m_nSpeed));
}

void CMeterRecord::StopUpdateTimer()
{
    // Only a running measurement owns the timer; a timer that a speed change
    // started while paused or stopped keeps ticking.
    if (m_nRunState == RUN_RUNNING)
        m_pHost->KillUpdateTimer();
}

void CMeterRecord::StartMeasuring()
{
    m_pHost->CollectTraffic();
    m_nRunState = RUN_RUNNING;
    StartUpdateTimer();
}

void CMeterRecord::PauseMeasuring()
{
    m_pHost->CollectTraffic();
    // The timer is stopped before the state changes, because StopUpdateTimer kills it only while
    // the state still reads running.
    StopUpdateTimer();
    m_nRunState = RUN_PAUSED;
}

void CMeterRecord::StopMeasuring()
{
    m_pHost->CollectTraffic();
    StopUpdateTimer();
    m_nRunState = RUN_STOPPED;
    // Stopping clears the count, the carry and the fee, and the redraw right after shows them at
    // zero.
    m_nUnits = 0;
    m_nFee = 0;
    m_nCarryBytes = 0;
    m_pHost->RedrawNow();
}

void CMeterRecord::SetUpdateSpeed(int nSpeed)
{
    m_nSpeed = nSpeed;
    // While running, this kills the old timer and starts one at the new speed; otherwise no kill
    // is made and a fresh timer is started all the same.
    StopUpdateTimer();
    StartUpdateTimer();
}

void CMeterRecord::ToggleStartPause()
{
    // Any run state other than these three leaves the measurement as it is.
    if (m_nRunState == RUN_STOPPED || m_nRunState == RUN_PAUSED)
        StartMeasuring();
    else if (m_nRunState == RUN_RUNNING)
        PauseMeasuring();
}

void CMeterRecord::CalcFee()
{
    m_nFee = ComputeFee(m_nFeeMode, m_nUnits, m_fUnitFee, m_nBaseUnits, m_nBaseFee);
}

void CMeterRecord::OnDatagram(uint64_t length, PacketDirection direction, IpVersion version,
                              uint64_t datagrams)
{
    if (m_nRunState != RUN_RUNNING)
        return;
    const bool charged =
        DirectionCounts(m_nDirection, direction) && m_captureChoice.Counts(version);
    // The host hears of every datagram seen while running, charged or not; only charged lengths
    // reach the analyzer and the unit count.
    m_pHost->CountedTraffic(length, datagrams, direction, charged);
    if (charged)
        m_analyzer.AddBytes(length, &m_nUnits);
}

namespace {

// Each kept field of the record beside its field in the value type, listed
// once for both directions of the copy.
template <typename Record, typename Value, typename Copy>
void PairSettings(Record& r, Value& s, Copy copy)
{
    copy(r.m_nUnitSize, s.nUnitSize);
    copy(r.m_fUnitFee, s.fUnitFee);
    copy(r.m_nFeeMode, s.nFeeMode);
    copy(r.m_nBaseUnits, s.nBaseUnits);
    copy(r.m_nBaseFee, s.nBaseFee);
    copy(r.m_nDirection, s.nDirection);
    copy(r.m_nTransparency, s.nTransparency);
    copy(r.m_bTopMost, s.bTopMost);
    copy(r.m_nSpeed, s.nSpeed);
    copy(r.m_bMeterVisible, s.bMeterVisible);
    copy(r.m_nBillingDay, s.nBillingDay);
    copy(r.m_captureChoice, s.captureChoice);
}

template <typename Record, typename Value, typename Copy>
void PairState(Record& r, Value& s, Copy copy)
{
    copy(r.m_nRunState, s.nRunState);
    copy(r.m_nUnits, s.nUnits);
    copy(r.m_nCarryBytes, s.nCarryBytes);
    copy(r.m_nPeriodStart, s.nPeriodStart);
    copy(r.m_nLastPeriodFee, s.nLastPeriodFee);
    copy(r.m_alerts, s.alerts);
}

// Adding a kept field needs one line in PairSettings or PairState: kIntoValue copies record to
// value, kIntoRecord value to record.
constexpr auto kIntoValue = [](const auto& field, auto& value) { value = field; };
constexpr auto kIntoRecord = [](auto& field, const auto& value) { field = value; };

} // namespace

MeterSettings CMeterRecord::Settings() const
{
    MeterSettings s;
    PairSettings(*this, s, kIntoValue);
    return s;
}

void CMeterRecord::RestoreSettings(const MeterSettings& s)
{
    PairSettings(*this, s, kIntoRecord);
}

MeterState CMeterRecord::State() const
{
    MeterState s;
    PairState(*this, s, kIntoValue);
    return s;
}

void CMeterRecord::RestoreState(const MeterState& s)
{
    PairState(*this, s, kIntoRecord);
    if (m_nRunState == RUN_STOPPED) {
        // A stopped measurement has no count, whatever the file says.
        m_nUnits = 0;
        m_nCarryBytes = 0;
        m_nFee = 0;
    } else {
        CalcFee();
    }
}
