#include "PacketAnalyzer.h"

#include "MeterRecord.h"

#include <algorithm>
#include <limits>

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
    const uint64_t more = total / unit;
    m_pMeterDlg->m_nCarryBytes = static_cast<int32_t>(total % unit);
    // The count stops at the largest one it can hold rather than wrap to a
    // negative charge.
    const uint64_t room =
        static_cast<uint64_t>(std::numeric_limits<int64_t>::max() - std::max<int64_t>(*pUnits, 0));
    if (whole > room || more > room - whole)
        *pUnits = std::numeric_limits<int64_t>::max();
    else
        *pUnits += static_cast<int64_t>(whole + more);
}
