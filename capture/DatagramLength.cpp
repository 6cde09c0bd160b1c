#include "DatagramLength.h"

#include <linux/if_packet.h>
#include <netinet/in.h>

namespace {

// Segmentation types of the virtio-net header (the kernel's header for them
// cannot be included from C++).
constexpr uint8_t kGsoNone = 0;
constexpr uint8_t kGsoTcpV4 = 1;
constexpr uint8_t kGsoUdp = 3;   // IPv4 fragments of one UDP datagram
constexpr uint8_t kGsoUdpL4 = 5; // one UDP datagram per segment
constexpr uint8_t kGsoEcn = 0x80;

uint16_t ReadBigEndian16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

// Length of the headers repeated in every segment, or 0 when the snapshot does
// not reach far enough to tell.
uint32_t SegmentHeaderLength(const CapturedDatagram& d)
{
    const uint32_t ipHeader = (d.data[0] & 0x0f) * 4u;
    if (ipHeader < 20)
        return 0;
    switch (d.segmentation.gsoType & ~kGsoEcn) {
    case kGsoTcpV4: {
        if (d.capturedLen < ipHeader + 13)
            return 0;
        const uint32_t tcpHeader = (d.data[ipHeader + 12] >> 4) * 4u;
        return tcpHeader >= 20 ? ipHeader + tcpHeader : 0;
    }
    case kGsoUdpL4:
        return ipHeader + 8;
    case kGsoUdp: // fragments: only the IPv4 header repeats
        return ipHeader;
    default:
        return 0;
    }
}

} // namespace

uint32_t WireLength(const CapturedDatagram& d)
{
    if (d.capturedLen < 20 || (d.data[0] >> 4) != 4)
        return d.packetLen;

    uint32_t length = d.packetLen;
    const uint16_t totalLength = ReadBigEndian16(d.data + 2);
    if (totalLength != 0 && totalLength <= d.packetLen)
        length = totalLength;

    const uint32_t segmentSize = d.segmentation.gsoSize;
    if (d.segmentation.gsoType == kGsoNone || segmentSize == 0)
        return length;
    const uint32_t headers = SegmentHeaderLength(d);
    if (headers == 0 || length <= headers)
        return length;
    const uint32_t payload = length - headers;
    const uint32_t segments = (payload + segmentSize - 1) / segmentSize;
    return payload + segments * headers;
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
