#pragma once

#include "MeterTypes.h"

#include <cstdint>

// Segmentation the kernel left undone on a captured packet, as the packet
// socket reports it (the virtio-net header's type and segment size).
struct SegmentationInfo
{
    uint8_t gsoType = 0;  // 0 none, 1 TCP/IPv4, 3 UDP fragments, 5 UDP; 0x80 = ECN
    uint16_t gsoSize = 0; // payload bytes per segment
};

// What the capture knows about one packet, from its IPv4 header on.
struct CapturedDatagram
{
    const uint8_t* data = nullptr; // first byte of the IPv4 header
    uint32_t capturedLen = 0;      // bytes available at data (the snapshot)
    uint32_t packetLen = 0;        // length of the whole packet as the kernel held it
    SegmentationInfo segmentation;
};

// Bytes this packet puts on the wire as IPv4 datagrams:
// - the IPv4 total length when it is non-zero and not above the packet length
//   (anything after it is link-layer padding), otherwise the packet length
//   (a total length of 0 marks a packet too big for the field);
// - a packet the kernel has not yet cut into segments counts as those
//   segments: its payload plus one set of IPv4 and transport headers each.
uint32_t WireLength(const CapturedDatagram& datagram);

// Direction of a packet from the packet type the kernel gives it (PACKET_*).
PacketDirection DirectionOfPacketType(uint8_t packetType);
