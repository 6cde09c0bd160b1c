#pragma once

#include "AllowanceAlerts.h"
#include "BillingPeriod.h"
#include "CaptureChoice.h"
#include "MeterHost.h"
#include "MeterSettings.h"
#include "MeterState.h"
#include "MeterTypes.h"
#include "PacketAnalyzer.h"

#include <cstdint>
#include <string>

// Everything the meter knows: counters, settings and the run state, with the
// operations that start, pause and stop a measurement. The meter window holds
// it for the life of the program.
class CMeterRecord
{
public:
    explicit CMeterRecord(IMeterHost* pHost);
    virtual ~CMeterRecord() = default;

    CMeterRecord(const CMeterRecord&) = delete;
    CMeterRecord& operator=(const CMeterRecord&) = delete;

    void StartMeasuring();
    void PauseMeasuring();
    void StopMeasuring();
    void SetUpdateSpeed(int nSpeed);
    void ToggleStartPause();
    void StartUpdateTimer();
    void StopUpdateTimer();

    // Recomputes m_nFee from the whole unit count and the present tariff.
    void CalcFee();

    // The one place that decides whether a captured datagram is charged: only
    // while running, only in the directions and IP versions the user pays
    // for; length is its length on the wire, or the sum of the lengths of
    // several datagrams of that direction and version (any 64-bit amount).
    // The host hears of everything counted while running, charged or not.
    void OnDatagram(uint64_t length, PacketDirection direction, IpVersion version,
                    uint64_t datagrams = 1);
    // The user's choices and the kept measurement as single values.
    MeterSettings Settings() const;
    void RestoreSettings(const MeterSettings& settings);
    MeterState State() const;
    // Takes a kept measurement back; the shown fee follows its count. A
    // stopped measurement comes back with no count. Starts no timer.
    void RestoreState(const MeterState& state);

    int32_t m_nRunState = RUN_STOPPED;
    int32_t m_nSpeed = SPEED_FAST;
    int64_t m_nUnits = 0;
    int32_t m_nCarryBytes = 0;
    int32_t m_nUnitSize = 4096;
    float m_fUnitFee = 1.0f;
    int32_t m_nFeeMode = FEE_PER_UNIT;
    int32_t m_nBaseUnits = 20000;
    int32_t m_nBaseFee = 14000;
    int32_t m_nFee = 0;
    int32_t m_nDirection = DIR_ALL;
    int32_t m_nTransparency = 70;
    int32_t m_bTopMost = 1;
    int32_t m_bMeterVisible = 1;
    int32_t m_bSkipAddressCheck = 0;
    std::string m_strLocalAddress;
    CaptureChoice m_captureChoice;
    CPacketAnalyzer m_analyzer{this};
    int32_t m_nBillingDay = BILLING_MANUAL;
    DayNumber m_nPeriodStart = 0;
    int32_t m_nLastPeriodFee = -1; // -1: no period has closed yet
    AlertsGiven m_alerts;

private:
    IMeterHost* m_pHost;
};
