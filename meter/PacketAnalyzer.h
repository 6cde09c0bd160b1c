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
    // The same for any number of bytes at once: with a fixed unit size,
    // adding lengths one by one with the carry and adding their sum give the
    // same units and carry.
    void AddBytes(uint64_t bytes, int64_t* pUnits);

private:
    CMeterRecord* m_pMeterDlg;
};
