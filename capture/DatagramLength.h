#pragma once

#include "WireLength.h"

#include <cstdint>

// Direction of a packet from the packet type the kernel gives it (PACKET_*).
PacketDirection DirectionOfPacketType(uint8_t packetType);
