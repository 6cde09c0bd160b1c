#include "WireLength.h"

namespace {

// Segmentation types of the virtio-net header (the kernel's header for them
// cannot be included from C++).
constexpr uint8_t kGsoNone = 0;
constexpr uint8_t kGsoTcpV4 = 1;
constexpr uint8_t kGsoUdp = 3; // IPv4 fragments of one UDP datagram
constexpr uint8_t kGsoTcpV6 = 4;
constexpr uint8_t kGsoUdpL4 = 5; // one UDP datagram per segment
constexpr uint8_t kGsoEcn = 0x80;

constexpr uint32_t kIpv6HeaderLength = 40;

// IP protocol numbers (IANA), spelled out so the rule builds on every system.
constexpr uint8_t kProtoHopOptions = 0;
constexpr uint8_t kProtoTcp = 6;
constexpr uint8_t kProtoUdp = 17;
constexpr uint8_t kProtoRouting = 43;
constexpr uint8_t kProtoDestinationOptions = 60;

// The smallest segments the kernel makes: TCP never sends less than its
// minimum MSS (tcp_min_snd_mss), fragments carry at least 8 bytes, and one UDP
// send is cut into at most this many datagrams.
constexpr uint32_t kMinTcpSegment = 48;
constexpr uint32_t kMinFragment = 8;
constexpr uint32_t kMaxUdpSegments = 128;

uint16_t ReadBigEndian16(const uint8_t* p)
{
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

// Length of the IP header with every IPv6 extension header, and the transport
// protocol after it; 0 when the snapshot does not reach far enough to tell.
uint32_t NetworkHeaderLength(const CapturedDatagram& d, uint8_t& transport)
{
    if ((d.data[0] >> 4) == 4) {
        transport = d.data[9];
        return (d.data[0] & 0x0f) * 4u;
    }
    uint32_t length = kIpv6HeaderLength;
    uint8_t next = d.data[6];
    for (;;) {
        switch (next) {
        case kProtoHopOptions:
        case kProtoRouting:
        case kProtoDestinationOptions:
            if (d.capturedLen < length + 2)
                return 0;
            next = d.data[length];
            length += (d.data[length + 1] + 1u) * 8u;
            break;
        default:
            transport = next;
            return length;
        }
    }
}

// Length of the headers repeated in every segment, or 0 when the packet does
// not carry what the segmentation type claims or the snapshot does not tell.
uint32_t SegmentHeaderLength(const CapturedDatagram& d, bool ipv6)
{
    uint8_t transport = 0;
    const uint32_t network = NetworkHeaderLength(d, transport);
    if (network < 20)
        return 0;
    switch (d.segmentation.gsoType & ~kGsoEcn) {
    case kGsoTcpV4:
    case kGsoTcpV6: {
        const bool typeIpv6 = (d.segmentation.gsoType & ~kGsoEcn) == kGsoTcpV6;
        if (typeIpv6 != ipv6 || transport != kProtoTcp || d.capturedLen < network + 13)
            return 0;
        const uint32_t tcpHeader = (d.data[network + 12] >> 4) * 4u;
        return tcpHeader >= 20 ? network + tcpHeader : 0;
    }
    case kGsoUdpL4:
        return transport == kProtoUdp ? network + 8 : 0;
    case kGsoUdp: // fragments: only the IPv4 header repeats
        return ipv6 ? 0 : network;
    default:
        return 0;
    }
}

// Whether the kernel could have cut a payload into segments of this size.
bool PlausibleSegmentation(uint8_t gsoType, uint32_t payload, uint32_t segmentSize)
{
    switch (gsoType & ~kGsoEcn) {
    case kGsoTcpV4:
    case kGsoTcpV6:
        return segmentSize >= kMinTcpSegment;
    case kGsoUdp:
        return segmentSize >= kMinFragment;
    case kGsoUdpL4:
        return (payload + segmentSize - 1) / segmentSize <= kMaxUdpSegments;
    default:
        return false;
    }
}

// The datagram's own length, before any segmentation is undone.
uint32_t DatagramLength(const CapturedDatagram& d, bool ipv6)
{
    if (ipv6) {
        const uint32_t payload = ReadBigEndian16(d.data + 4);
        if (payload != 0 && kIpv6HeaderLength + payload <= d.packetLen)
            return kIpv6HeaderLength + payload;
        return d.packetLen;
    }
    const uint32_t headerLength = (d.data[0] & 0x0f) * 4u;
    const uint32_t totalLength = ReadBigEndian16(d.data + 2);
    if (headerLength >= 20 && totalLength >= headerLength && totalLength <= d.packetLen)
        return totalLength;
    return d.packetLen;
}

} // namespace

IpVersion IpVersionOf(const CapturedDatagram& d)
{
    return d.capturedLen >= 1 && (d.data[0] >> 4) == 6 ? IpVersion::V6 : IpVersion::V4;
}

uint32_t WireLength(const CapturedDatagram& d)
{
    const uint8_t version = d.capturedLen >= 1 ? d.data[0] >> 4 : 0;
    const bool ipv6 = version == 6;
    if ((version != 4 || d.capturedLen < 20) && (!ipv6 || d.capturedLen < kIpv6HeaderLength))
        return d.packetLen;

    const uint32_t length = DatagramLength(d, ipv6);
    const uint32_t segmentSize = d.segmentation.gsoSize;
    if (d.segmentation.gsoType == kGsoNone || segmentSize == 0)
        return length;
    const uint32_t headers = SegmentHeaderLength(d, ipv6);
    if (headers == 0 || length <= headers)
        return length;
    const uint32_t payload = length - headers;
    if (!PlausibleSegmentation(d.segmentation.gsoType, payload, segmentSize))
        return length;
    const uint32_t segments = (payload + segmentSize - 1) / segmentSize;
    return payload + segments * headers;
}
