#include "PacketAnalyzer.h"

#include "MeterRecord.h"

CPacketAnalyzer::CPacketAnalyzer(CMeterRecord* pMeterDlg) : m_pMeterDlg(pMeterDlg) {}

void CPacketAnalyzer::AnalyzePacket(const RecvDescriptor* pBuf, int64_t* pUnits,
                                    [[maybe_unused]] bool bSkipAddressCheck)
{
    const int32_t unitSize = m_pMeterDlg->m_nUnitSize;
    // A unit size below 1 cannot be divided by: while it holds, datagrams go
    // uncounted (the settings dialog refuses such a value anyway).
    if (unitSize < 1)
        return;

    // The carry is below the unit size (at most 2^31 - 2) and a datagram, even
    // an offloaded super-packet counted as the segments it stands for, is far
    // below 2^31 bytes, so the unsigned 32-bit sum cannot overflow. A carry
    // left from a larger unit size is simply counted in the new unit.
    const uint32_t total = pBuf->len + static_cast<uint32_t>(m_pMeterDlg->m_nCarryBytes);
    const uint32_t unit = static_cast<uint32_t>(unitSize);
    *pUnits += static_cast<int64_t>(total / unit);
    m_pMeterDlg->m_nCarryBytes = static_cast<int32_t>(total % unit);
}
