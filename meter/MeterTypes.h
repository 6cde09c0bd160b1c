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

// Menu and system-menu commands.
constexpr int ID_TRAY_SHOWMETER = 32772;
constexpr int ID_TRAY_EXIT = 32774;
constexpr int ID_TRAY_START = 32777;
constexpr int ID_TRAY_STOP = 32778;
constexpr int ID_SPEED_SLOW = 32785;
constexpr int ID_SPEED_NORMAL = 32786;
constexpr int ID_SPEED_FAST = 32787;
constexpr int ID_TRAY_SETTINGS = 32788;
constexpr int ID_TRAY_PAUSE = 32790;
constexpr int ID_TRAY_USAGE = 32791;
constexpr int IDM_ABOUTBOX = 0x0010;

// Timer period in milliseconds for an update speed.
int UpdatePeriod(int nSpeed);

// One received datagram as the accounting sees it: its length and where its bytes are.
struct RecvDescriptor
{
    uint32_t len = 0;
    const uint8_t* buf = nullptr;
};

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
