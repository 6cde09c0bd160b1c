#pragma once

#include <cstdint>

// How the kernel reads bind() on a packet socket: index 0 means every device,
// and protocol 0 means "keep the protocol the socket has". So binding to
// (0, 0) after the socket has received ETH_P_ALL on one device makes it
// receive ETH_P_ALL on every device, loopback included.
//
// A protocol number below ETH_P_802_3_MIN (0x0600) is a frame length, never an
// Ethernet type: the kernel gives Ethernet frames ETH_P_802_3 or ETH_P_802_2
// there, and none of its other link types uses this one. Both capture filters
// keep IPv4 and IPv6 only besides, so even a hand-made frame of this type is
// never counted.
constexpr uint16_t kNoFrameProtocol = 0x05ff;

// What a capture socket is to receive.
enum class PacketTie
{
    Nothing,    // detached: every device, but only kNoFrameProtocol
    OnlyTied,   // tied to the device, protocol kept: nothing yet for a fresh socket
    EveryFrame, // ETH_P_ALL on the device
};

// Binds fd as tie says (ifindex is ignored for Nothing). Needs no privilege.
// False with errno set when the kernel refuses.
bool TiePacketSocket(int fd, int ifindex, PacketTie tie);
