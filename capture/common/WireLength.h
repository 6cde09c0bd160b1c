#pragma once

// The length rule every capture shares: what one captured packet puts on the
// wire as IP datagrams. Plain C++, for every system.

#include "MeterTypes.h"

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
};

// Bytes this packet puts on the wire as IP datagrams:
// - IPv4: the total length when it is at least the header's own length and
//   not above the packet length (anything after it is link-layer padding);
//   otherwise the packet length (a total length of 0 marks a packet too big
//   for the field; a smaller one cannot be on the wire and is not believed);
// - IPv6: the 40-byte header plus the payload length when that fits the
//   packet, otherwise the packet length (a jumbogram's payload length is 0);
// - a packet the kernel has not yet cut into segments counts as those
//   segments, its payload plus one set of IP and transport headers each, but
//   only when the segmentation is one the kernel could have made of it.
uint32_t WireLength(const CapturedDatagram& datagram);

// The IP version in the packet's first byte (IPv6 for 6, IPv4 otherwise).
IpVersion IpVersionOf(const CapturedDatagram& datagram);
