#pragma once

#include "MeterTypes.h"
#include "bpf/wire_rule.h"

#include <cstdint>

// Segmentation the kernel left undone on a captured packet, as the packet
// socket reports it (the virtio-net header's type and segment size).
struct SegmentationInfo
{
    uint8_t gsoType = 0;  // 0 none, 1 TCP/IPv4, 3 UDP fragments, 4 TCP/IPv6, 5 UDP; 0x80 = ECN
    uint16_t gsoSize = 0; // payload bytes per segment
};

// What the capture knows about one packet, from its IP header on.
struct CapturedDatagram
{
    const uint8_t* data = nullptr; // first byte of the IPv4 or IPv6 header
    uint32_t capturedLen = 0;      // bytes available at data (the snapshot)
    uint32_t packetLen = 0;        // length of the whole packet as the kernel held it
    SegmentationInfo segmentation;
    // The link layer's type of the packet (ETH_P_IP, ETH_P_IPV6), which
    // decides its IP version; 0 takes the version from its first byte.
    uint16_t etherType = 0;
};

// Bytes this packet puts on the wire as IP datagrams, by the rule the
// in-kernel counter shares (capture/bpf/wire_rule.h says it in full): the
// datagram's own length, and for a packet the kernel has not yet cut into
// segments, the segments it stands for.
uint32_t WireLength(const CapturedDatagram& datagram);

// How many bytes from the IP header on the rule reads at most.
inline constexpr uint32_t kWireHeaderWindow = WIRE_HEADER_WINDOW;

// The packet's IP version: as the link layer types it, or when that is not
// known, as its first byte says (IPv6 for 6, IPv4 otherwise).
IpVersion IpVersionOf(const CapturedDatagram& datagram);

// Direction of a packet from the packet type the kernel gives it (PACKET_*).
PacketDirection DirectionOfPacketType(uint8_t packetType);
