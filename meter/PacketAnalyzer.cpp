#include "PacketAnalyzer.h"

#include "MeterRecord.h"

CPacketAnalyzer::CPacketAnalyzer(CMeterRecord* pMeterDlg) : m_pMeterDlg(pMeterDlg) {}

void CPacketAnalyzer::AnalyzePacket(const RecvDescriptor* pBuf, int64_t* pUnits,
                                    [[maybe_unused]] bool bSkipAddressCheck)
{
    AddBytes(pBuf->len, pUnits);
}

void CPacketAnalyzer::AddBytes(uint64_t bytes, int64_t* pUnits)
{
    const int32_t unitSize = m_pMeterDlg->m_nUnitSize;
    // A unit size below 1 cannot be divided by: while it holds, datagrams go
    // uncounted (the settings dialog refuses such a value anyway).
    if (unitSize < 1)
        return;

    // Whole units are taken from the amount first, so the rest plus the carry
    // (each below 2^31) cannot overflow whatever the amount. A carry left from
    // a larger unit size is simply counted in the new unit.
    const uint64_t unit = static_cast<uint64_t>(unitSize);
    const uint64_t carry = static_cast<uint32_t>(m_pMeterDlg->m_nCarryBytes);
    const uint64_t whole = bytes / unit;
    const uint64_t total = bytes % unit + carry;
    *pUnits += static_cast<int64_t>(whole + total / unit);
    m_pMeterDlg->m_nCarryBytes = static_cast<int32_t>(total % unit);
}
