#pragma once

#include "CaptureChoice.h"

#include <netinet/in.h>

#include <string>
#include <vector>

// One network interface as the kernel lists it.
struct NetInterface
{
    int index = 0;
    std::string name;
    bool up = false;
    bool loopback = false;
    std::vector<in_addr> ipv4; // in the order the kernel lists them
    bool ipv6 = false;         // holds an IPv6 address wider than link-local
};

// The interface the capture watches under the user's choice, or nullptr while
// there is none:
// - a named interface, once it is present and up;
// - automatic: the first interface that is up, not loopback and holds an IPv4
//   address (when IPv4 is counted), else the first such one with an IPv6
//   address (when IPv6 is counted).
const NetInterface* ChooseInterface(const std::vector<NetInterface>& interfaces,
                                    const CaptureChoice& choice);

// The interface's first IPv4 address in dotted decimal, or empty.
std::string FirstIpv4Text(const NetInterface& netInterface);
