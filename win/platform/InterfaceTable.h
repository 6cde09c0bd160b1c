#pragma once

#include "InterfaceRule.h"
#include "IpAddress.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

// What tells one life of a link from the next: a link made anew (a virtual
// link deleted and re-created, a modem's link dialled again) keeps its name
// and may keep its LUID, but gets another index or link-layer address, and
// its counters start again from zero.
struct LinkIdentity
{
    uint32_t index = 0; // the system's interface index
    std::array<uint8_t, 8> address{};
    uint8_t addressLength = 0;
    bool operator==(const LinkIdentity&) const = default;
};

// An interface's own traffic counters, 64-bit, as the system keeps them, and
// the life of the link they belong to.
struct InterfaceCounters
{
    uint64_t inOctets = 0;
    uint64_t outOctets = 0;
    uint64_t inPackets = 0; // unicast and non-unicast
    uint64_t outPackets = 0;
    LinkIdentity identity;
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
    // There, with counters (Read gives them): not removed, nor listed only
    // as a memory of a link that is gone.
    bool present = true;
    InterfaceCounters counters; // when listed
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
// The same from a list the table gave.
std::optional<WinInterface> ChooseWinInterface(std::vector<WinInterface> interfaces,
                                               const CaptureChoice& choice);
