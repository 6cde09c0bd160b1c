#pragma once

// Which interface the capture watches under the user's choice: one rule for
// every system. Plain C++.

#include "CaptureChoice.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// What the rule needs to know of one interface, in the system's own order.
struct InterfaceFacts
{
    std::string name; // the name the user chooses it by
    bool up = false;
    bool loopback = false;
    bool ipv4 = false; // holds an IPv4 address
    bool ipv6 = false; // holds an IPv6 address wider than link-local
};

// The position in interfaces of the one to watch, or nothing while there is
// none:
// - a named interface, once it is present and up;
// - automatic: the first interface that is up, not loopback and holds an IPv4
//   address (when IPv4 is counted), else the first such one with an IPv6
//   address (when IPv6 is counted).
std::optional<size_t> ChooseInterfacePosition(const std::vector<InterfaceFacts>& interfaces,
                                              const CaptureChoice& choice);
