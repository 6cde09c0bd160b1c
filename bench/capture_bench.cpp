// Runs the program's own capture on the automatically chosen interface of the
// namespace it is started in, the way the meter window does (early socket and
// in-kernel counter, privileges dropped, socket notifier, update timer, meter
// record), and reports what it counted.
//
// Usage: gavel_capture_bench [kernel|kernel-noflows|ring|floor]   (default
// kernel; kernel-noflows loads the in-kernel counter without its flow table;
// ring skips loading the in-kernel counter, as a process without CAP_BPF
// would; floor only holds a packet socket on the interface the capture would choose, with
// a filter that keeps nothing: what the kernel charges for any packet socket
// before a program of ours runs, ended by SIGINT or SIGTERM)
//        gavel_capture_bench program-run <ip-size> [no-flows | N]
//   loads the kernel program as the capture does and runs it a million times
//   on one received UDP datagram of that IP size (BPF_PROG_TEST_RUN), printing
//   "program_ns=N flows_pinned=N counters_pinned=N" (with a third argument no-flows: loaded with
//   the flow table left out; with a number N > 1: the packets taking turns among N flows): the
//   program's own time per packet without the cost of the kernel's
//   statistics (as uid 65534 with the file capabilities: the program as installed, with the
//   verifier's hardening for such users; pinned: the bytes the kernel charges for the flow table
//   with its slots and for the totals)
//        gavel_capture_bench program-stats <id>
//   prints "run_time_ns=N run_cnt=N" of the kernel program with that id (the
//   kernel's own figures while kernel.bpf_stats_enabled is 1; needs root)
//
// Started with file capabilities (cap_net_raw, cap_bpf) as an ordinary user,
// it takes them as the program does. The "ready" line says which backend
// counts: "ready backend=kernel program=<id>" or "ready backend=ring".
//
// SIGUSR1 prints a snapshot line and starts a new latency mark; SIGINT or
// SIGTERM prints a last snapshot and ends. Snapshot fields (cumulative):
//   datagrams bytes down up wakeups ticks packets drops first_ns
// wakeups: socket notifications; ticks: update timer reads.
// first_ns: monotonic time of the first delivery since the previous snapshot.

#include "Capture.h"
#include "KernelCounter.h"
#include "MeterModel.h"
#include "Privilege.h"
#include "RouteNetlink.h"
#include "SecureEnvironment.h"

#include "../tests/meter/FakePorts.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <arpa/inet.h>
#include <bpf/bpf.h>
#include <linux/filter.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

uint64_t NowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

// The interface the capture itself would watch under the default choice.
int ChosenInterface()
{
    CRouteNetlink netlink;
    std::vector<NetInterface> interfaces;
    if (!netlink.Open() || !netlink.Query(interfaces))
        return 0;
    const NetInterface* chosen = ChooseInterface(interfaces, CaptureChoice{});
    return chosen ? chosen->index : 0;
}

int RunFloor()
{
    sigset_t ending;
    sigemptyset(&ending);
    sigaddset(&ending, SIGINT);
    sigaddset(&ending, SIGTERM);
    sigprocmask(SIG_BLOCK, &ending, nullptr);

    const int fd = socket(AF_PACKET, SOCK_DGRAM | SOCK_CLOEXEC, htons(ETH_P_ALL));
    sock_filter keepNothing[] = {BPF_STMT(BPF_RET | BPF_K, 0)};
    const sock_fprog program{1, keepNothing};
    sockaddr_ll address{};
    address.sll_family = AF_PACKET;
    address.sll_protocol = htons(ETH_P_ALL);
    address.sll_ifindex = ChosenInterface();
    if (fd < 0 || address.sll_ifindex == 0 ||
        setsockopt(fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) != 0 ||
        bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        std::perror("floor socket");
        return 1;
    }
    DropAllPrivileges();
    std::printf("ready\n");
    std::fflush(stdout);
    int signal = 0;
    sigwait(&ending, &signal);
    close(fd);
    return 0;
}

int PrintProgramStatistics(unsigned id)
{
    const int fd = bpf_prog_get_fd_by_id(id);
    bpf_prog_info info{};
    uint32_t size = sizeof info;
    if (fd < 0 || bpf_obj_get_info_by_fd(fd, &info, &size) != 0) {
        std::perror("program statistics");
        return 1;
    }
    std::printf("run_time_ns=%llu run_cnt=%llu\n", (unsigned long long)info.run_time_ns,
                (unsigned long long)info.run_cnt);
    close(fd);
    return 0;
}

// The memory the kernel charges for a map or program (its memlock line).
uint64_t PinnedBytes(int fd)
{
    FILE* info = std::fopen(("/proc/self/fdinfo/" + std::to_string(fd)).c_str(), "r");
    if (!info)
        return 0;
    char line[256];
    unsigned long long bytes = 0;
    while (std::fgets(line, sizeof line, info))
        if (std::sscanf(line, "memlock: %llu", &bytes) == 1)
            break;
    std::fclose(info);
    return bytes;
}

int RunProgram(uint32_t ipSize, bool countFlows, uint32_t flowSpread)
{
    LoadedCounterProgram program;
    std::string error;
    if (ipSize < 28 || ipSize > 1500 ||
        !LoadCounterProgram(program, error, nullptr, countFlows, flowSpread)) {
        std::fprintf(stderr, "program-run: %s\n", error.empty() ? "size 28..1500" : error.c_str());
        return 1;
    }
    // An Ethernet frame to this host (the test device's address is zero)
    // around a UDP datagram whose length fields are true.
    std::vector<uint8_t> frame(14 + ipSize, 0);
    frame[12] = 0x08;
    frame[14] = 0x45;
    frame[16] = uint8_t(ipSize >> 8);
    frame[17] = uint8_t(ipSize);
    frame[22] = 64;
    frame[23] = 17;
    frame[38] = uint8_t((ipSize - 20) >> 8);
    frame[39] = uint8_t(ipSize - 20);
    uint32_t best = 0;
    for (int round = 0; round < 5; ++round) {
        LIBBPF_OPTS(bpf_test_run_opts, run, .data_in = frame.data(),
                    .data_size_in = uint32_t(frame.size()), .repeat = 1000000);
        if (bpf_prog_test_run_opts(program.programFd, &run) != 0) {
            std::perror("program-run");
            return 1;
        }
        best = round == 0 ? run.duration : std::min(best, run.duration);
    }
    bpf_map_info flowsInfo{};
    uint32_t infoSize = sizeof flowsInfo;
    bpf_obj_get_info_by_fd(program.flowsFd, &flowsInfo, &infoSize);
    std::printf("program_ns=%u flows=%u flows_pinned=%llu counters_pinned=%llu\n", best,
                flowsInfo.max_entries,
                (unsigned long long)(PinnedBytes(program.flowsFd) + PinnedBytes(program.slotsFd)),
                (unsigned long long)PinnedBytes(program.mapFd));
    CloseCounterProgram(program);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc > 2 && std::strcmp(argv[1], "program-run") == 0) {
        const bool noFlows = argc > 3 && std::strcmp(argv[3], "no-flows") == 0;
        const uint32_t spread =
            argc > 3 && !noFlows ? uint32_t(std::strtoul(argv[3], nullptr, 10)) : 0;
        return RunProgram(uint32_t(std::strtoul(argv[2], nullptr, 10)), !noFlows, spread);
    }
    if (argc > 2 && std::strcmp(argv[1], "program-stats") == 0)
        return PrintProgramStatistics(unsigned(std::strtoul(argv[2], nullptr, 10)));
    if (argc > 1 && std::strcmp(argv[1], "floor") == 0)
        return RunFloor();
    const bool ring = argc > 1 && std::strcmp(argv[1], "ring") == 0;
    const bool noFlows = argc > 1 && std::strcmp(argv[1], "kernel-noflows") == 0;
    // As the program starts: capabilities used only when the start is safe.
    if (ScrubSecureExecution(argc, argv)) {
        AcquireCaptureSocketEarly();
        if (!ring)
            LoadKernelCounterEarly(!noFlows);
    }
    DropAllPrivileges();
    const unsigned programId = KernelCounterLoaded() ? KernelCounterProgramId() : 0;

    // Signals arrive through a descriptor so the event loop stays the only waiter.
    sigset_t handled;
    sigemptyset(&handled);
    sigaddset(&handled, SIGUSR1);
    sigaddset(&handled, SIGINT);
    sigaddset(&handled, SIGTERM);
    sigprocmask(SIG_BLOCK, &handled, nullptr);
    const int signalFd = signalfd(-1, &handled, SFD_CLOEXEC | SFD_NONBLOCK);

    QCoreApplication app(argc, argv);

    ModelWorld world; // files and clock in memory
    CMeterModel& record = *world.model;
    // One unit per byte: the count is the byte total.
    EditSettings(record, [](MeterSettings& s) { s.nUnitSize = 1; });
    record.StartMeasuring();

    uint64_t datagrams = 0, down = 0, up = 0, wakeups = 0, ticks = 0, firstNs = 0;
    CaptureStatistics total;

    CCapture capture(MakeLinuxCaptureBackend(), [](CaptureAlert, const std::string& text, bool) {
        std::fprintf(stderr, "alert: %s\n", text.c_str());
    });
    auto deliver = [&](const TrafficAmount& a, PacketDirection direction, IpVersion version) {
        if (firstNs == 0)
            firstNs = NowNs();
        datagrams += a.datagrams;
        (direction == PacketDirection::Outgoing ? up : down) += a.bytes;
        record.OnDatagram(a.bytes, direction, version);
    };
    const int opened =
        capture.OpenCapture(record.Settings().captureChoice, [&](int fd, CCapture::Watch what) {
            auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, &app);
            if (what == CCapture::Watch::Interfaces) {
                QObject::connect(notifier, &QSocketNotifier::activated,
                                 [&] { capture.OnInterfacesChanged(); });
                return true;
            }
            QObject::connect(notifier, &QSocketNotifier::activated, [&] {
                ++wakeups;
                capture.OnSocketRead(deliver);
            });
            return true;
        });
    if (opened != 0)
        return 1;
    // The meter window's update timer while running (the fastest speed).
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        ++ticks;
        capture.OnSocketRead(deliver);
    });
    tick.start(UpdatePeriod(SPEED_FAST));

    auto snapshot = [&] {
        CaptureStatistics stats;
        if (capture.Backend().ReadStatistics(stats)) {
            total.packets += stats.packets;
            total.drops += stats.drops;
        }
        std::printf("datagrams=%llu bytes=%lld down=%llu up=%llu wakeups=%llu ticks=%llu "
                    "packets=%llu drops=%llu first_ns=%llu\n",
                    (unsigned long long)datagrams, (long long)record.State().nUnits,
                    (unsigned long long)down, (unsigned long long)up, (unsigned long long)wakeups,
                    (unsigned long long)ticks, (unsigned long long)total.packets,
                    (unsigned long long)total.drops, (unsigned long long)firstNs);
        std::fflush(stdout);
        firstNs = 0;
    };

    QSocketNotifier signalNotifier(signalFd, QSocketNotifier::Read);
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, [&] {
        signalfd_siginfo info{};
        while (read(signalFd, &info, sizeof info) == sizeof info) {
            // Whatever the capture has counted already belongs in the snapshot.
            capture.OnSocketRead(deliver);
            snapshot();
            if (info.ssi_signo != SIGUSR1)
                app.quit();
        }
    });
    if (programId != 0)
        std::printf("ready backend=kernel program=%u\n", programId);
    else
        std::printf("ready backend=ring\n");
    std::fflush(stdout);
    return app.exec();
}
