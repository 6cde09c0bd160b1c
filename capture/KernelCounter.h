#pragma once

#include "CaptureBackend.h"
#include "FlowTable.h"
#include "RouteNetlink.h"

#include <array>
#include <string>

// Counting in the kernel: a socket filter program adds each datagram's length
// on the wire to per-CPU counters and keeps nothing, so no packet is copied to
// the program, nothing wakes it, and no stall of the program loses a byte.
// Loading needs CAP_BPF and CAP_NET_RAW; reading the counters needs neither.

// Slots of the counters: index = 2 * outgoing + ipv6.
constexpr int kCounterSlots = 4;
using CounterTotals = std::array<TrafficAmount, kCounterSlots>;
int CounterSlot(PacketDirection direction, IpVersion version);

// The program, loaded and attached to nothing, with its counters.
struct LoadedCounterProgram
{
    int programFd = -1;
    int mapFd = -1;
    int flowsFd = -1; // the flow table
    int slotsFd = -1; // the runs of flows not yet handed over to the table
};
// What the kernel's verifier reports of the program it accepted: the
// instructions it went through and the states it kept (-1: not reported).
struct VerifierFigures
{
    long instructions = -1;
    long states = -1;
    long peakStates = -1;
};
// Loads the program into the kernel; false with the reason in error: which
// capability or kernel setting would allow it when the kernel refuses the
// load, or the verifier's own last line when it refuses the program.
// The flows the program's table holds on a machine of that many CPUs: at most
// kFlowTableMostEntries, and no more than fit in kFlowTableMostBytes.
inline constexpr uint32_t kFlowTableMostEntries = 4096;
inline constexpr uint64_t kFlowTableMostBytes = 2u << 20;
uint32_t FlowTableEntries(int cpus);
// countFlows false leaves the flow table empty (for the benchmark, which
// times the program with and without it); flowSpread N > 1 makes IPv4
// packets take turns among N flows (for the benchmark, which runs the program
// on one packet over and over).
bool LoadCounterProgram(LoadedCounterProgram& out, std::string& error,
                        VerifierFigures* figures = nullptr, bool countFlows = true,
                        uint32_t flowSpread = 0);
void CloseCounterProgram(LoadedCounterProgram& program);
// The totals since the program was loaded, summed over every CPU.
bool ReadCounterTotals(int mapFd, CounterTotals& out);

// Called by main() while the capabilities are held: makes a packet socket of
// its own, attaches the program and locks it there. False, with the reason on
// stderr, when the kernel refuses; the capture then uses a receive ring.
// countFlows false: without the flow table (for the benchmark).
bool LoadKernelCounterEarly(bool countFlows = true);
// Whether LoadKernelCounterEarly() succeeded and its socket is still unclaimed.
bool KernelCounterLoaded();
// The kernel's id of the program LoadKernelCounterEarly() attached (0: none),
// by which the kernel's run-time statistics of it can be found.
unsigned KernelCounterProgramId();

// The capture backend that reads the in-kernel counters at each read. Its
// socket is the one LoadKernelCounterEarly() made; it is readable only when
// the kernel reports an error on it.
class CKernelCounterBackend : public ICaptureBackend
{
public:
    CKernelCounterBackend() = default;
    ~CKernelCounterBackend() override;

    bool CreateSocket() override;
    bool QueryInterfaces(std::vector<NetInterface>& out) override;
    bool Bind(int ifindex) override;
    bool EnableReceiveAll() override;
    int Fd() const override { return m_fd; }
    int ChangeFd() const override { return m_netlink.EventFd(); }
    void DrainChanges() override { m_netlink.DrainEvents(); }
    int ReadWaiting(const DeliverFn& deliver) override;
    void Close() override;
    // The flow table now. Read before ReadWaiting(): every flow byte read
    // then is in the totals that follow (the program adds to the totals
    // first), so the flows never add up to more than the totals.
    bool ReadFlows(std::vector<FlowSample>& out) const;
    std::map<std::string, AppTraffic> TakeNamedTraffic() override;

private:
    CRouteNetlink m_netlink;
    int m_fd = -1;
    int m_mapFd = -1;
    int m_flowsFd = -1;
    int m_slotsFd = -1;
    int m_ifindex = 0;
    bool m_bEnabled = false;
    CounterTotals m_delivered{};
    CFlowLedger m_ledger;
    CFlowNamer m_namer;
    std::map<std::string, AppTraffic> m_named;
};
