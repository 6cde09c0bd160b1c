#pragma once

#include "AppUsage.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The in-kernel counter's flow table as user space reads it: each flow's
// traffic summed over every CPU, both directions under one key from this
// host's side. The program keeps the packet's own bytes, source first;
// read, they are put in these fields, local first.
struct KernelFlowKey
{
    uint8_t local[16]; // IPv4: the first four bytes
    uint8_t remote[16];
    uint16_t localPort; // network order
    uint16_t remotePort;
    uint8_t protocol; // 6 TCP, 17 UDP, other IP protocols without ports, 0 unknown
    uint8_t ipv6;
    uint8_t unused[2];
};
static_assert(sizeof(KernelFlowKey) == sizeof(FlowId), "a flow's id is its key");

// One CPU's share of one flow as the program keeps it: what that CPU handed
// over to the flow's entry plus the run its slot holds for the entry, and the
// number the CPU gave the entry (another one when the entry was dropped and
// made anew).
struct FlowPart
{
    FlowId raw{}; // the program's own key (the packet's source first)
    int cpu = 0;
    uint64_t born = 0;
    AppAmount in;
    AppAmount out;
};

// Reads each CPU's share of every flow: the table at flowsFd first, the
// slots at slotsFd after, so a slot handed over in between is missed (until
// the next read), never counted twice. False with errno set when the kernel
// refuses the read or the table changed too much to be read.
bool ReadFlowParts(int flowsFd, int slotsFd, std::vector<FlowPart>& out);
// Every flow's traffic now, its parts summed, this host's side first.
bool ReadFlowTable(int flowsFd, int slotsFd, std::vector<FlowSample>& out);

// The growth of each flow between reads of its parts. A part's traffic only
// grows while its entry lives, but a read may find less than the read before
// (a slot handed over between the reads of the table and of the slots), so
// what a part has grown is what it shows beyond the most it ever showed: a
// dip is made up before anything counts again, and nothing counts twice. A
// part whose entry was made anew (another born) starts from zero.
class CFlowLedger
{
public:
    // Each flow's growth (this host's side first; only flows that grew).
    std::vector<FlowSample> Update(const std::vector<FlowPart>& parts);
    // The flows of the last read with the traffic taken from them so far.
    const std::vector<FlowSample>& Flows() const { return m_flows; }

private:
    struct Taken
    {
        uint64_t born = 0;
        AppAmount in;
        AppAmount out;
    };
    std::map<std::pair<FlowId, int>, Taken> m_taken; // by raw key and CPU
    std::vector<FlowSample> m_flows;
};

// Names flows after the application whose socket they belong to, as the
// user who runs the program: through sock_diag, which lists sockets with
// their owner and inode to anybody, and /proc/PID/fd of the user's own
// processes. Whatever cannot be named (another user's socket, a socket
// already closed, traffic of no socket) gets an empty name.
class CFlowNamer
{
public:
    // Names of the given flows (same order; pass the flows that grew).
    // Sockets and processes are looked up at most once per call, and only for
    // flows not named before; a name once found is kept for the flow.
    std::vector<std::string> Name(const std::vector<FlowSample>& flows);
    // The application of process pid: the desktop application's id when it
    // runs in an application scope (systemd app-<launcher>-<id>-<n>.scope,
    // app-<id>@<n>.service; a Flatpak's id), otherwise its executable's name.
    static std::string ApplicationOf(int pid);
    // Forgets the names of flows no longer in the table.
    void Keep(const std::vector<FlowSample>& table);
    // The id in a cgroup path's application scope, or empty.
    static std::string ApplicationIdOfCgroup(const std::string& path);

private:
    struct Cached
    {
        std::string name;
        bool named = false;
    };
    std::vector<std::pair<FlowId, Cached>> m_cache; // sorted by id
};
