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
