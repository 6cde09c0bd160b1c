#pragma once

#include "InterfaceRule.h"
#include "IpAddress.h"

#include <cstdint>
#include <optional>
#include <vector>

// An interface's own traffic counters, 64-bit, as the system keeps them.
struct InterfaceCounters
{
    uint64_t inOctets = 0;
    uint64_t outOctets = 0;
    uint64_t inPackets = 0; // unicast and non-unicast
    uint64_t outPackets = 0;
};

// One interface as Windows lists it.
struct WinInterface
{
    uint64_t luid = 0;    // the system's lasting identifier of the interface
    InterfaceFacts facts; // the name is its alias ("이더넷", "Wi-Fi")
    // Bytes of link header each packet carries in the counters and no IP
    // datagram does: 14 on Ethernet, 0 where the type has none (PPP, tunnels).
    uint32_t linkHeaderBytes = 0;
    // Its addresses: IPv4, and IPv6 wider than link-local.
    std::vector<IpAddress> addresses;
};

// The system's interfaces and their counters; the capture reads them through
// this so that its rules are tested without a network.
class IInterfaceTable
{
public:
    virtual ~IInterfaceTable() = default;
    // Every interface, in the system's order.
    virtual std::vector<WinInterface> List() = 0;
    // The counters of one interface now, or nothing when it is gone (no
    // longer there, or listed without being present).
    virtual std::optional<InterfaceCounters> Read(uint64_t luid) = 0;
};

// The real table: GetIfTable2, GetUnicastIpAddressTable and GetIfEntry2.
class CSystemInterfaceTable : public IInterfaceTable
{
public:
    std::vector<WinInterface> List() override;
    std::optional<InterfaceCounters> Read(uint64_t luid) override;
};

// The interface to watch under the user's choice (the rule both systems
// share), or nothing while there is none.
std::optional<WinInterface> ChooseWinInterface(IInterfaceTable& table, const CaptureChoice& choice);
