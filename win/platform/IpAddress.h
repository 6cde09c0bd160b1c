#pragma once

#include "MeterTypes.h"

#include <array>
#include <cstdint>

// An IPv4 or IPv6 address, in network order (IPv4 in the first 4 bytes).
struct IpAddress
{
    IpVersion version = IpVersion::V4;
    std::array<uint8_t, 16> bytes{};
    bool operator==(const IpAddress&) const = default;
};
