#pragma once

#include "MeterTypes.h"

#include <array>
#include <cstdint>
#include <cstring>

// An IPv4 or IPv6 address, in network order (IPv4 in the first 4 bytes).
struct IpAddress
{
    IpVersion version = IpVersion::V4;
    std::array<uint8_t, 16> bytes{};
    bool operator==(const IpAddress&) const = default;
};

// The address of the given version whose bytes start at p (in a datagram).
inline IpAddress AddressAt(const uint8_t* p, IpVersion version)
{
    IpAddress a;
    a.version = version;
    std::memcpy(a.bytes.data(), p, version == IpVersion::V4 ? 4 : 16);
    return a;
}
