#pragma once

#include "MeterTypes.h"

#include <cstdint>

// What the meter record needs from the window that holds it: the one update
// timer and an immediate redraw of the strip. The window supplies the real
// thing; tests supply a recorder.
class IMeterHost
{
public:
    virtual ~IMeterHost() = default;
    // Starts timer 0 with this period, or replaces the period of a running one.
    virtual void SetUpdateTimer(int periodMs) = 0;
    virtual void KillUpdateTimer() = 0;
    // Draws the strip now.
    virtual void RedrawNow() = 0;
    // Hands the record every byte the capture has counted so far. Called
    // before the run state changes, so those bytes are charged (or not) under
    // the state they were counted in. A capture that delivers each datagram
    // as it arrives has nothing to hand over.
    virtual void CollectTraffic() {}
    // Traffic counted while running, whether charged or not, for the hourly
    // usage record: bytes and datagrams of one direction.
    virtual void CountedTraffic(uint64_t /*bytes*/, uint64_t /*datagrams*/,
                                PacketDirection /*direction*/, bool /*bCharged*/)
    {
    }
};
