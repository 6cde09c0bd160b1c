#pragma once

#include "MeterTypes.h"

#include <cstdint>

class CMeterRecord;

// Turns received datagrams into billing units, carrying the bytes that do not
// fill a whole unit over to the next datagram. All its state lives in the
// meter record.
class CPacketAnalyzer
{
public:
    explicit CPacketAnalyzer(CMeterRecord* pMeterDlg);
    virtual ~CPacketAnalyzer() = default;

    void AnalyzePacket(const RecvDescriptor* pBuf, int64_t* pUnits, bool bSkipAddressCheck);

private:
    CMeterRecord* m_pMeterDlg;
};
