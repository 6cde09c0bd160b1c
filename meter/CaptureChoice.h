#pragma once

#include "MeterTypes.h"

#include <string>

// What the user chose to measure: which IP versions count and which interface
// is watched. The capture follows it; the settings store keeps it.
struct CaptureChoice
{
    bool bIpv4 = true;
    bool bIpv6 = true;
    // The interface's name; empty means automatic (the first interface that is
    // up, not loopback and has an address).
    std::string strInterface;

    bool Counts(IpVersion version) const { return version == IpVersion::V4 ? bIpv4 : bIpv6; }
    bool operator==(const CaptureChoice&) const = default;
};
