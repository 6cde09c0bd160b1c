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

// The interface the capture watches under the user's choice (the rule of
// ChooseInterfacePosition), or nullptr while there is none.
const NetInterface* ChooseInterface(const std::vector<NetInterface>& interfaces,
                                    const CaptureChoice& choice);

// The interface's first IPv4 address in dotted decimal, or empty.
std::string FirstIpv4Text(const NetInterface& netInterface);
