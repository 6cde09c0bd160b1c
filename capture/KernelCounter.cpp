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
#include <sys/capability.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <utility>
#include <vector>

namespace {

// The socket and counters LoadKernelCounterEarly() made, until a backend
// takes them.
int g_earlySocket = -1;
int g_earlyMap = -1;
int g_earlyFlows = -1;
int g_earlySlots = -1;
unsigned g_earlyProgramId = 0;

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

// The verifier's statistics line: "processed N insns (limit ...)
// max_states_per_insn ... total_states N peak_states N mark_read ...".
long FigureAfter(const std::string& log, const char* name)
{
    const size_t at = log.rfind(name);
    return at == std::string::npos ? -1
                                   : std::strtol(log.c_str() + at + std::strlen(name), nullptr, 10);
}

// The verifier's last line that is not one of its statistics: why it refused.
std::string VerifierReason(const std::string& log)
{
    std::istringstream lines(log);
    std::string reason;
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty() && line.rfind("verification time", 0) != 0 &&
            line.rfind("stack depth", 0) != 0 && line.rfind("processed ", 0) != 0)
            reason = line;
    }
    return reason;
}

bool HasCapability(cap_value_t capability)
{
    cap_flag_value_t value = CAP_CLEAR;
    if (cap_t caps = cap_get_proc()) {
        cap_get_flag(caps, capability, CAP_EFFECTIVE, &value);
        cap_free(caps);
    }
    return value == CAP_SET;
}

// Why the kernel refused the program (error: the load's errno), naming what
// would allow it. Without CAP_BPF the kernel lets nobody load it (bpf_loop,
// which the program calls, needs it whatever the setting of
// kernel.unprivileged_bpf_disabled).
std::string RefusalReason(int error, const std::string& log)
{
    if (!HasCapability(CAP_BPF)) {
        std::string setting;
        std::getline(std::ifstream("/proc/sys/kernel/unprivileged_bpf_disabled"), setting);
        return "loading it needs the capability CAP_BPF (cap_bpf on the program's file)" +
               (setting.empty() || setting == "0"
                    ? std::string()
                    : ", and kernel.unprivileged_bpf_disabled is " + setting + ": without " +
                          "CAP_BPF the kernel loads no program at all");
    }
    if (error == EPERM)
        return "the kernel refuses it although CAP_BPF is held (kernels before 5.8 know no "
               "CAP_BPF and ask for CAP_SYS_ADMIN; a locked-down kernel refuses it to anybody)";
    std::string reason = "the kernel's verifier refuses the program";
    if (!HasCapability(CAP_PERFMON))
        reason += " as loaded without CAP_PERFMON (with it the verifier checks less)";
    reason += std::string(": ") + std::strerror(error);
    if (const std::string line = VerifierReason(log); !line.empty())
        reason += " (" + line + ")";
    return reason;
}

} // namespace

int CounterSlot(PacketDirection direction, IpVersion version)
{
    return (direction == PacketDirection::Outgoing ? 2 : 0) + (version == IpVersion::V6 ? 1 : 0);
}

uint32_t FlowTableEntries(int cpus)
{
    // The kernel's share per entry (element, key, pointers) and each CPU's
    // copy of the four counters and the entry's number.
    const uint64_t perEntry = 112 + 40 * uint64_t(std::max(cpus, 1));
    return uint32_t(std::min<uint64_t>(kFlowTableMostEntries, kFlowTableMostBytes / perEntry));
}

bool LoadCounterProgram(LoadedCounterProgram& out, std::string& error, VerifierFigures* figures,
                        bool countFlows, uint32_t flowSpread)
{
    libbpf_set_print(QuietLibbpf);
    bpf_object* object =
        bpf_object__open_mem(kWireCounterObject, sizeof kWireCounterObject, nullptr);
    if (!object) {
        error = std::string("the program cannot be read: ") + std::strerror(errno);
        return false;
    }
    bpf_program* program = bpf_object__find_program_by_name(object, "count_wire_bytes");
    bpf_map* map = bpf_object__find_map_by_name(object, "counters");
    bpf_map* flows = bpf_object__find_map_by_name(object, "flows");
    bpf_map* slots = bpf_object__find_map_by_name(object, "flow_slots");
    if (!slots)
        flows = nullptr; // the program is incomplete
    // The flow table's values are per CPU: on a machine with many, fewer
    // flows keep it within the memory it may pin.
    if (flows)
        bpf_map__set_max_entries(flows, FlowTableEntries(libbpf_num_possible_cpus()));
    // count_flows and flow_spread, alone in their section of constants.
    bpf_map* constants = bpf_object__find_map_by_name(object, ".rodata.flows");
    const uint32_t flowConstants[2] = {countFlows ? 1u : 0u, flowSpread};
    if (!constants ||
        bpf_map__set_initial_value(constants, flowConstants, sizeof flowConstants) != 0)
        flows = nullptr; // the program is incomplete
    // The verifier's statistics, and when it refuses, why: no trace of the
    // paths it went through, so a few kilobytes hold it.
    std::vector<char> log(64 * 1024, '\0');
    if (program) {
        bpf_program__set_log_level(program, 4);
        bpf_program__set_log_buf(program, log.data(), log.size() - 1);
    }
    const int loaded = program && map && flows ? bpf_object__load(object) : -EINVAL;
    const std::string verifierLog(log.data());
    if (figures) {
        figures->instructions = FigureAfter(verifierLog, "processed ");
        figures->states = FigureAfter(verifierLog, "total_states ");
        figures->peakStates = FigureAfter(verifierLog, "peak_states ");
    }
    bool ok = false;
    if (!program || !map || !flows) {
        error = "the program is incomplete";
    } else if (loaded != 0) {
        error = RefusalReason(-loaded, verifierLog);
    } else {
        // The object and its own descriptors go; these copies keep both alive.
        out.programFd = fcntl(bpf_program__fd(program), F_DUPFD_CLOEXEC, 0);
        out.mapFd = fcntl(bpf_map__fd(map), F_DUPFD_CLOEXEC, 0);
        out.flowsFd = fcntl(bpf_map__fd(flows), F_DUPFD_CLOEXEC, 0);
        out.slotsFd = fcntl(bpf_map__fd(slots), F_DUPFD_CLOEXEC, 0);
        ok = out.programFd >= 0 && out.mapFd >= 0 && out.flowsFd >= 0 && out.slotsFd >= 0;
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
    CloseFd(program.flowsFd);
    CloseFd(program.slotsFd);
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

bool LoadKernelCounterEarly(bool countFlows)
{
    if (g_earlySocket >= 0)
        return true;
    LoadedCounterProgram program;
    std::string error;
    if (!LoadCounterProgram(program, error, nullptr, countFlows)) {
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
    bpf_prog_info info{};
    uint32_t size = sizeof info;
    g_earlyProgramId = bpf_obj_get_info_by_fd(program.programFd, &info, &size) == 0 ? info.id : 0;
    CloseFd(program.programFd);
    g_earlySocket = fd;
    g_earlyMap = program.mapFd;
    g_earlyFlows = program.flowsFd;
    g_earlySlots = program.slotsFd;
    return true;
}

bool KernelCounterLoaded()
{
    return g_earlySocket >= 0;
}

unsigned KernelCounterProgramId()
{
    return g_earlyProgramId;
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
    m_flowsFd = g_earlyFlows;
    m_slotsFd = g_earlySlots;
    g_earlySocket = g_earlyMap = g_earlyFlows = g_earlySlots = -1;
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
    // The flows first: every byte in them is then in the totals read next.
    std::vector<FlowPart> parts;
    if (m_flowsFd >= 0 && ReadFlowParts(m_flowsFd, m_slotsFd, parts)) {
        const std::vector<FlowSample> growth = m_ledger.Update(parts);
        const std::vector<std::string> names = m_namer.Name(growth);
        for (size_t i = 0; i < growth.size(); ++i) {
            if (names[i].empty())
                continue;
            AppTraffic& row = m_named[names[i]];
            row.in.bytes += growth[i].in.bytes;
            row.in.datagrams += growth[i].in.datagrams;
            row.out.bytes += growth[i].out.bytes;
            row.out.datagrams += growth[i].out.datagrams;
        }
        m_namer.Keep(m_ledger.Flows());
    }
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

std::map<std::string, AppTraffic> CKernelCounterBackend::TakeNamedTraffic()
{
    return std::exchange(m_named, {});
}

bool CKernelCounterBackend::ReadFlows(std::vector<FlowSample>& out) const
{
    if (m_flowsFd < 0) {
        errno = EBADF;
        return false;
    }
    return ReadFlowTable(m_flowsFd, m_slotsFd, out);
}

void CKernelCounterBackend::Close()
{
    CloseFd(m_fd);
    CloseFd(m_mapFd);
    CloseFd(m_flowsFd);
    CloseFd(m_slotsFd);
    m_ifindex = 0;
    m_bEnabled = false;
    m_delivered = {};
    m_netlink.Close();
}
