#pragma once

#include "AppUsage.h"

#include <cstdint>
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

// Reads every flow of the table at mapFd. False with errno set when the
// kernel refuses the read.
bool ReadFlowTable(int mapFd, std::vector<FlowSample>& out);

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
