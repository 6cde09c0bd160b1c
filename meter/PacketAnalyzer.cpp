#include "PacketAnalyzer.h"

#include <algorithm>
#include <limits>

void CPacketAnalyzer::AddBytes(uint64_t bytes, int32_t nUnitSize, int64_t& nUnits,
                               int32_t& nCarryBytes)
{
    // A unit size below 1 cannot be divided by: while it holds, datagrams go
    // uncounted (the settings dialog refuses such a value anyway).
    if (nUnitSize < 1)
        return;

    // Whole units are taken from the amount first, so the rest plus the carry
    // (each below 2^31) cannot overflow whatever the amount. A carry left from
    // a larger unit size is simply counted in the new unit.
    const uint64_t unit = static_cast<uint64_t>(nUnitSize);
    const uint64_t carry = static_cast<uint32_t>(nCarryBytes);
    const uint64_t whole = bytes / unit;
    const uint64_t total = bytes % unit + carry;
    const uint64_t more = total / unit;
    nCarryBytes = static_cast<int32_t>(total % unit);
    // The count stops at the largest one it can hold rather than wrap to a
    // negative charge.
    const uint64_t room =
        static_cast<uint64_t>(std::numeric_limits<int64_t>::max() - std::max<int64_t>(nUnits, 0));
    if (whole > room || more > room - whole)
        nUnits = std::numeric_limits<int64_t>::max();
    else
        nUnits += static_cast<int64_t>(whole + more);
}
