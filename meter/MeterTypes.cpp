/*
 * Maps an update speed to a timer period and a direction choice to whether a datagram is charged.
 */
#include "MeterTypes.h"

int UpdatePeriod(int nSpeed)
{
    switch (nSpeed) {
    case SPEED_SLOW:
        return 3000;
    case SPEED_NORMAL:
        return 1000;
    // Any speed other than slow or normal gets the fastest period, 500 ms.
    default:
        return 500;
    }
}

bool DirectionCounts(int nDirection, PacketDirection direction)
{
    if (direction == PacketDirection::OtherHost)
        return false;
    switch (nDirection) {
    case DIR_DOWNLOAD:
        return direction == PacketDirection::Incoming;
    case DIR_UPLOAD:
        return direction == PacketDirection::Outgoing;
    default:
        return true;
    }
}
