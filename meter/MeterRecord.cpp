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
    StopUpdateTimer();
    m_nRunState = RUN_PAUSED;
}

void CMeterRecord::StopMeasuring()
{
    m_pHost->CollectTraffic();
    StopUpdateTimer();
    m_nRunState = RUN_STOPPED;
    m_nUnits = 0;
    m_nFee = 0;
    m_nCarryBytes = 0;
    m_pHost->RedrawNow();
}

void CMeterRecord::SetUpdateSpeed(int nSpeed)
{
    m_nSpeed = nSpeed;
    StopUpdateTimer();
    StartUpdateTimer();
}

void CMeterRecord::ToggleStartPause()
{
    if (m_nRunState == RUN_STOPPED || m_nRunState == RUN_PAUSED)
        StartMeasuring();
    else if (m_nRunState == RUN_RUNNING)
        PauseMeasuring();
}

void CMeterRecord::CalcFee()
{
    m_nFee = ComputeFee(m_nFeeMode, m_nUnits, m_fUnitFee, m_nBaseUnits, m_nBaseFee);
}

void CMeterRecord::OnDatagram(uint64_t length, PacketDirection direction, IpVersion version)
{
    if (m_nRunState != RUN_RUNNING || !DirectionCounts(m_nDirection, direction) ||
        !m_captureChoice.Counts(version))
        return;
    m_analyzer.AddBytes(length, &m_nUnits);
}

MeterSettings CMeterRecord::Settings() const
{
    MeterSettings s;
    s.nUnitSize = m_nUnitSize;
    s.fUnitFee = m_fUnitFee;
    s.nFeeMode = m_nFeeMode;
    s.nBaseUnits = m_nBaseUnits;
    s.nBaseFee = m_nBaseFee;
    s.nDirection = m_nDirection;
    s.nTransparency = m_nTransparency;
    s.bTopMost = m_bTopMost;
    s.nSpeed = m_nSpeed;
    s.bMeterVisible = m_bMeterVisible;
    s.nBillingDay = m_nBillingDay;
    s.captureChoice = m_captureChoice;
    return s;
}

void CMeterRecord::RestoreSettings(const MeterSettings& s)
{
    m_nUnitSize = s.nUnitSize;
    m_fUnitFee = s.fUnitFee;
    m_nFeeMode = s.nFeeMode;
    m_nBaseUnits = s.nBaseUnits;
    m_nBaseFee = s.nBaseFee;
    m_nDirection = s.nDirection;
    m_nTransparency = s.nTransparency;
    m_bTopMost = s.bTopMost;
    m_nSpeed = s.nSpeed;
    m_bMeterVisible = s.bMeterVisible;
    m_nBillingDay = s.nBillingDay;
    m_captureChoice = s.captureChoice;
}

MeterState CMeterRecord::State() const
{
    MeterState s;
    s.nRunState = m_nRunState;
    s.nUnits = m_nUnits;
    s.nCarryBytes = m_nCarryBytes;
    s.nPeriodStart = m_nPeriodStart;
    s.nLastPeriodFee = m_nLastPeriodFee;
    s.alerts = m_alerts;
    return s;
}

void CMeterRecord::RestoreState(const MeterState& s)
{
    m_nRunState = s.nRunState;
    m_nUnits = s.nUnits;
    m_nCarryBytes = s.nCarryBytes;
    m_nPeriodStart = s.nPeriodStart;
    m_nLastPeriodFee = s.nLastPeriodFee;
    m_alerts = s.alerts;
    if (m_nRunState == RUN_STOPPED) {
        // A stopped measurement has no count, whatever the file says.
        m_nUnits = 0;
        m_nCarryBytes = 0;
        m_nFee = 0;
    } else {
        CalcFee();
    }
}
