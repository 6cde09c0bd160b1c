#include "DatagramLength.h"

#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <linux/types.h>

namespace {

// The bytes the rule may read: only those the snapshot holds.
int wire_load8(const CapturedDatagram* d, __u32 offset, __u8* value)
{
    if (offset >= d->capturedLen)
        return 0;
    *value = d->data[offset];
    return 1;
}

} // namespace

#define WIRE_PACKET const CapturedDatagram*
#include "bpf/wire_rule.h"

IpVersion IpVersionOf(const CapturedDatagram& d)
{
    if (d.etherType != 0)
        return d.etherType == ETH_P_IPV6 ? IpVersion::V6 : IpVersion::V4;
    return d.capturedLen >= 1 && (d.data[0] >> 4) == 6 ? IpVersion::V6 : IpVersion::V4;
}

uint32_t WireLength(const CapturedDatagram& d)
{
    return wire_length(&d, IpVersionOf(d) == IpVersion::V6, d.packetLen, d.segmentation.gsoType,
                       d.segmentation.gsoSize);
}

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
