#pragma once

#include <cstdint>

// Run states of the measurement.
constexpr int RUN_RUNNING = 1;
constexpr int RUN_PAUSED = 2;
constexpr int RUN_STOPPED = 3;

// Update speeds of the fee display.
constexpr int SPEED_SLOW = 0;
constexpr int SPEED_NORMAL = 1;
constexpr int SPEED_FAST = 2;

// Tariff methods.
constexpr int FEE_PER_UNIT = 0;
constexpr int FEE_BASE_PACKAGE = 1;

// Which traffic is charged.
constexpr int DIR_ALL = 0;
constexpr int DIR_DOWNLOAD = 1;
constexpr int DIR_UPLOAD = 2;

// Timer period in milliseconds for an update speed.
int UpdatePeriod(int nSpeed);

// Where a captured datagram went, as the capture tells it.
enum class PacketDirection
{
    Incoming,  // to this host, or broadcast/multicast
    Outgoing,  // sent by this host
    OtherHost, // somebody else's traffic; never this host's bill
};

// The IP version of a captured datagram.
enum class IpVersion
{
    V4,
    V6,
};

// Whether a datagram of that direction is charged under the direction choice.
// A choice outside the three known values charges everything, like DIR_ALL.
bool DirectionCounts(int nDirection, PacketDirection direction);
