/*
 * Lists the system's network interfaces with their addresses and byte and packet counters, reads
 * one interface's counters again by LUID, and picks the interface a CaptureChoice asks for. List
 * joins the interface table with the unicast address table by LUID. ChooseWinInterface gives only
 * each entry's facts to ChooseInterfacePosition and returns the entry at the position it picks.
 */
#include "InterfaceTable.h"

#include "WinText.h"

// Winsock first: the IP helper headers build on it.
#include <winsock2.h>

#include <ws2ipdef.h>

#include <iphlpapi.h>

#include <netioapi.h>

#include <algorithm>
#include <cstring>
#include <map>

namespace {

constexpr uint32_t kEthernetHeader = 14;

// Any failure yields an empty map, so the interfaces then show no addresses. IPv6 link-local
// addresses are left out: fe80::/10, meaning first byte 0xfe and the top two bits of the second
// byte equal to 10.
std::map<uint64_t, std::vector<IpAddress>> AddressesByInterface()
{
    std::map<uint64_t, std::vector<IpAddress>> result;
    MIB_UNICASTIPADDRESS_TABLE* table = nullptr;
    if (GetUnicastIpAddressTable(AF_UNSPEC, &table) != NO_ERROR)
        return result;
    for (ULONG i = 0; i < table->NumEntries; ++i) {
        const MIB_UNICASTIPADDRESS_ROW& row = table->Table[i];
        IpAddress a;
        if (row.Address.si_family == AF_INET) {
            std::memcpy(a.bytes.data(), &row.Address.Ipv4.sin_addr, 4);
        } else if (row.Address.si_family == AF_INET6) {
            const IN6_ADDR& ip = row.Address.Ipv6.sin6_addr;
            const bool linkLocal = ip.s6_addr[0] == 0xfe && (ip.s6_addr[1] & 0xc0) == 0x80;
            if (linkLocal)
                continue;
            a.version = IpVersion::V6;
            std::memcpy(a.bytes.data(), ip.s6_addr, 16);
        } else {
            continue;
        }
        result[row.InterfaceLuid.Value].push_back(a);
    }
    FreeMibTable(table);
    return result;
}

// Packet counts add unicast and non-unicast packets. The hardware address length is clamped to the
// identity's array, so memcpy never writes past it.
InterfaceCounters CountersOf(const MIB_IF_ROW2& row)
{
    InterfaceCounters c{row.InOctets,
                        row.OutOctets,
                        row.InUcastPkts + row.InNUcastPkts,
                        row.OutUcastPkts + row.OutNUcastPkts,
                        {}};
    c.identity.index = row.InterfaceIndex;
    c.identity.addressLength =
        uint8_t(std::min<size_t>(row.PhysicalAddressLength, c.identity.address.size()));
    std::memcpy(c.identity.address.data(), row.PhysicalAddress, c.identity.addressLength);
    return c;
}

// An adapter that was removed may stay listed with no state at all (wine
// keeps interfaces it has seen and reports one that is gone as unknown): it
// is gone. Down is only a pause, as on Linux.
bool Present(const MIB_IF_ROW2& row)
{
    return row.OperStatus != IfOperStatusNotPresent && row.OperStatus != IfOperStatusUnknown;
}

} // namespace

std::vector<WinInterface> CSystemInterfaceTable::List()
{
    std::vector<WinInterface> result;
    MIB_IF_TABLE2* table = nullptr;
    if (GetIfTable2(&table) != NO_ERROR)
        return result;
    std::map<uint64_t, std::vector<IpAddress>> addresses = AddressesByInterface();
    for (ULONG i = 0; i < table->NumEntries; ++i) {
        // A row is skipped only when all three hold at once: not a hardware interface, not
        // loopback, and a filter interface.
        const MIB_IF_ROW2& row = table->Table[i];
        // Filter drivers and other helpers below a real interface are not
        // interfaces a user picks.
        if (!row.InterfaceAndOperStatusFlags.HardwareInterface &&
            row.Type != IF_TYPE_SOFTWARE_LOOPBACK &&
            row.InterfaceAndOperStatusFlags.FilterInterface)
            continue;
        WinInterface w;
        w.luid = row.InterfaceLuid.Value;
        w.facts.name = Narrow(row.Alias);
        w.facts.up = row.OperStatus == IfOperStatusUp;
        w.facts.loopback = row.Type == IF_TYPE_SOFTWARE_LOOPBACK;
        // operator[] yields an empty list for an interface that has no addresses.
        w.addresses = std::move(addresses[w.luid]);
        for (const IpAddress& a : w.addresses)
            (a.version == IpVersion::V4 ? w.facts.ipv4 : w.facts.ipv6) = true;
        // Only Ethernet gets a 14-byte link header; every other type counts as 0.
        w.linkHeaderBytes = row.Type == IF_TYPE_ETHERNET_CSMACD ? kEthernetHeader : 0;
        w.present = Present(row);
        w.counters = CountersOf(row);
        result.push_back(std::move(w));
    }
    FreeMibTable(table);
    return result;
}

// GetIfEntry2 finds the row by the LUID set in it. An interface that is no longer present gives
// nothing, just like one the system cannot find.
std::optional<InterfaceCounters> CSystemInterfaceTable::Read(uint64_t luid)
{
    MIB_IF_ROW2 row{};
    row.InterfaceLuid.Value = luid;
    if (GetIfEntry2(&row) != NO_ERROR)
        return std::nullopt;
    if (!Present(row))
        return std::nullopt;
    return CountersOf(row);
}

std::optional<WinInterface> ChooseWinInterface(IInterfaceTable& table, const CaptureChoice& choice)
{
    return ChooseWinInterface(table.List(), choice);
}

std::optional<WinInterface> ChooseWinInterface(std::vector<WinInterface> interfaces,
                                               const CaptureChoice& choice)
{
    std::vector<InterfaceFacts> facts;
    facts.reserve(interfaces.size());
    for (const WinInterface& i : interfaces)
        facts.push_back(i.facts);
    const std::optional<size_t> chosen = ChooseInterfacePosition(facts, choice);
    if (!chosen)
        return std::nullopt;
    // interfaces was taken by value, so the chosen entry is moved out of this local copy.
    return std::move(interfaces[*chosen]);
}
