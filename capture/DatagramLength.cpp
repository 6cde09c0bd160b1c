#include "DatagramLength.h"

#include <linux/if_packet.h>

PacketDirection DirectionOfPacketType(uint8_t packetType)
{
    switch (packetType) {
    case PACKET_OUTGOING:
        return PacketDirection::Outgoing;
    case PACKET_HOST:
    case PACKET_BROADCAST:
    case PACKET_MULTICAST:
        return PacketDirection::Incoming;
    default:
        // Other hosts' traffic, and multicast this host sent and looped back
        // to itself (it crossed the wire once already, as Outgoing).
        return PacketDirection::OtherHost;
    }
}
