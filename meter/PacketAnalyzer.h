#pragma once

#include <cstdint>

// Turns received bytes into billing units, carrying the bytes that do not
// fill a whole unit over to the next datagram.
class CPacketAnalyzer
{
public:
    // Adds any number of bytes at once: with a fixed unit size, adding
    // lengths one by one with the carry and adding their sum give the same
    // units and carry. A unit size below 1 counts nothing; the count stops at
    // the largest it can hold rather than wrap.
    static void AddBytes(uint64_t bytes, int32_t nUnitSize, int64_t& nUnits, int32_t& nCarryBytes);
};
