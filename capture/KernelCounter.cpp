#include "KernelCounter.h"

#include "PacketBinding.h"
#include "Privilege.h"
#include "wire_counter_object.h"

#include <bpf/bpf.h>
#include <bpf/libbpf.h>
#include <fcntl.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// The socket and counters LoadKernelCounterEarly() made, until a backend
// takes them.
int g_earlySocket = -1;
int g_earlyMap = -1;

int QuietLibbpf(libbpf_print_level, const char*, va_list)
{
    // Its messages would repeat the one line this file prints.
    return 0;
}

void CloseFd(int& fd)
{
    if (fd >= 0)
        close(fd);
    fd = -1;
}

} // namespace

int CounterSlot(PacketDirection direction, IpVersion version)
{
    return (direction == PacketDirection::Outgoing ? 2 : 0) + (version == IpVersion::V6 ? 1 : 0);
}

bool LoadCounterProgram(LoadedCounterProgram& out, std::string& error)
{
    libbpf_set_print(QuietLibbpf);
    bpf_object* object =
        bpf_object__open_mem(kWireCounterObject, sizeof kWireCounterObject, nullptr);
    if (!object) {
        error = std::string("the program cannot be read: ") + std::strerror(errno);
        return false;
    }
    const int loaded = bpf_object__load(object);
    bpf_program* program = bpf_object__find_program_by_name(object, "count_wire_bytes");
    bpf_map* map = bpf_object__find_map_by_name(object, "counters");
    bool ok = false;
    if (loaded != 0) {
        error = std::string("the kernel refuses the program: ") + std::strerror(-loaded);
    } else if (!program || !map) {
        error = "the program is incomplete";
    } else {
        // The object and its own descriptors go; these copies keep both alive.
        out.programFd = fcntl(bpf_program__fd(program), F_DUPFD_CLOEXEC, 0);
        out.mapFd = fcntl(bpf_map__fd(map), F_DUPFD_CLOEXEC, 0);
        ok = out.programFd >= 0 && out.mapFd >= 0;
        if (!ok) {
            error = std::string("cannot keep the program: ") + std::strerror(errno);
            CloseCounterProgram(out);
        }
    }
    bpf_object__close(object);
    return ok;
}

void CloseCounterProgram(LoadedCounterProgram& program)
{
    CloseFd(program.programFd);
    CloseFd(program.mapFd);
}

bool ReadCounterTotals(int mapFd, CounterTotals& out)
{
    const int cpus = libbpf_num_possible_cpus();
    if (cpus <= 0)
        return false;
    std::vector<TrafficAmount> perCpu(static_cast<size_t>(cpus));
    static_assert(sizeof(TrafficAmount) == 16, "one counter slot of the program");
    for (uint32_t slot = 0; slot < kCounterSlots; ++slot) {
        if (bpf_map_lookup_elem(mapFd, &slot, perCpu.data()) != 0)
            return false;
        TrafficAmount sum;
        for (const TrafficAmount& cpu : perCpu) {
            sum.bytes += cpu.bytes;
            sum.datagrams += cpu.datagrams;
        }
        out[slot] = sum;
    }
    return true;
}

bool LoadKernelCounterEarly()
{
    if (g_earlySocket >= 0)
        return true;
    LoadedCounterProgram program;
    std::string error;
    if (!LoadCounterProgram(program, error)) {
        std::fprintf(stderr, "gavelstrand: the in-kernel counter cannot be loaded: %s\n",
                     error.c_str());
        return false;
    }
    // A datagram socket: the program sees each packet from its IP header on,
    // whatever the link layer. Created with protocol 0, it receives nothing
    // until the capture binds it with a protocol.
    const int fd = socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int on = 1;
    // Locked, so nobody holding the socket can replace the program.
    if (fd < 0 ||
        setsockopt(fd, SOL_SOCKET, SO_ATTACH_BPF, &program.programFd, sizeof program.programFd) !=
            0 ||
        setsockopt(fd, SOL_SOCKET, SO_LOCK_FILTER, &on, sizeof on) != 0) {
        std::fprintf(stderr, "gavelstrand: the in-kernel counter cannot be attached: %s\n",
                     std::strerror(errno));
        if (fd >= 0)
            close(fd);
        CloseCounterProgram(program);
        return false;
    }
    CloseFd(program.programFd);
    g_earlySocket = fd;
    g_earlyMap = program.mapFd;
    return true;
}

bool KernelCounterLoaded()
{
    return g_earlySocket >= 0;
}

CKernelCounterBackend::~CKernelCounterBackend()
{
    Close();
}

bool CKernelCounterBackend::CreateSocket()
{
    Close();
    if (g_earlySocket < 0)
        return false;
    m_fd = g_earlySocket;
    m_mapFd = g_earlyMap;
    g_earlySocket = g_earlyMap = -1;
    // The packet socket made for a receive ring is not needed.
    if (const std::optional<int> unused = TakeEarlyCaptureSocket(); unused && *unused >= 0)
        close(*unused);
    if (!m_netlink.Open())
        std::fprintf(stderr, "gavelstrand: cannot open a route netlink socket: %s\n",
                     std::strerror(errno));
    if (!ReadCounterTotals(m_mapFd, m_delivered))
        m_delivered = {};
    return true;
}

bool CKernelCounterBackend::QueryInterfaces(std::vector<NetInterface>& out)
{
    return m_netlink.Query(out);
}

bool CKernelCounterBackend::Bind(int ifindex)
{
    if (m_fd < 0)
        return false;
    // Until the capture is switched on the socket is only tied to its
    // interface; index 0 detaches it.
    const PacketTie tie = ifindex == 0 ? PacketTie::Nothing
                          : m_bEnabled ? PacketTie::EveryFrame
                                       : PacketTie::OnlyTied;
    if (!TiePacketSocket(m_fd, ifindex, tie))
        return false;
    m_ifindex = ifindex;
    return true;
}

bool CKernelCounterBackend::EnableReceiveAll()
{
    if (m_fd < 0)
        return false;
    m_bEnabled = true;
    return m_ifindex == 0 || Bind(m_ifindex);
}

int CKernelCounterBackend::ReadWaiting(const DeliverFn& deliver)
{
    if (m_fd < 0)
        return EBADF;
    CounterTotals now{};
    if (!ReadCounterTotals(m_mapFd, now))
        return errno != 0 ? errno : EIO;
    // Everything is taken as read before it is handed over, so a read nested
    // in a delivery finds nothing twice.
    CounterTotals fresh{};
    for (int slot = 0; slot < kCounterSlots; ++slot) {
        fresh[slot].bytes = now[slot].bytes - m_delivered[slot].bytes;
        fresh[slot].datagrams = now[slot].datagrams - m_delivered[slot].datagrams;
    }
    m_delivered = now;
    for (PacketDirection direction : {PacketDirection::Incoming, PacketDirection::Outgoing}) {
        for (IpVersion version : {IpVersion::V4, IpVersion::V6}) {
            const TrafficAmount& amount = fresh[CounterSlot(direction, version)];
            if (amount.datagrams != 0 || amount.bytes != 0)
                deliver(amount, direction, version);
        }
    }
    // Errors, e.g. ENETDOWN when the interface goes down, still reach the
    // socket and make it readable; reading the error clears it.
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        return errno;
    return error;
}

void CKernelCounterBackend::Close()
{
    CloseFd(m_fd);
    CloseFd(m_mapFd);
    m_ifindex = 0;
    m_bEnabled = false;
    m_delivered = {};
    m_netlink.Close();
}
