// Sends bounded, known traffic for the capture's namespace tests and its
// benchmark. Every mode ends on its own; none waits for a reply.
//
//   udp <dst> <port> <ip-size> <count> [per-second]  UDP datagrams of that IP length
//   udp-stay <dst> <port> <ip-size> <count>          the same, then keeps the socket open
//                                                    until killed
//   udp-flows <dst> <first-port> <ip-size> <count> [stay]
//                                                    one datagram to each of count ports
//                                                    from one socket: count distinct flows
//                                                    (stay: then keeps the socket open)
//   udp-gso <dst> <port> <payload> <segment> <sends> sends of payload bytes each,
//                                                    cut by the kernel (UDP_SEGMENT)
//   sink <port>                                      bind a UDP port and never read it
//   tcp-recv <port>                                  accept one connection, read to EOF
//   tcp-send <dst> <port> <bytes>                    send bytes over one connection
// A destination with a colon is IPv6; sink and tcp-recv take both versions.
//   frame <ifname> <dst-mac> <dst-ip> <port> <ip-size> <frame-size>
//                                                    one UDP/IPv4 frame padded to frame-size

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <netinet/udp.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

int Fail(const char* what)
{
    std::perror(what);
    return 1;
}

sockaddr_in Endpoint(const char* ip, int port)
{
    sockaddr_in sin{};
    sin.sin_family = AF_INET;
    sin.sin_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET, ip, &sin.sin_addr) != 1) {
        std::fprintf(stderr, "bad address %s\n", ip);
        std::exit(2);
    }
    return sin;
}

// An IPv4 or IPv6 destination, with the bytes of IP and UDP header it costs.
struct Destination
{
    sockaddr_storage address{};
    socklen_t length = 0;
    int family = AF_INET;
    int headerBytes = 28;
};

Destination DestinationOf(const char* ip, int port)
{
    Destination d;
    if (!std::strchr(ip, ':')) {
        const sockaddr_in sin = Endpoint(ip, port);
        std::memcpy(&d.address, &sin, sizeof sin);
        d.length = sizeof sin;
        return d;
    }
    sockaddr_in6 sin6{};
    sin6.sin6_family = AF_INET6;
    sin6.sin6_port = htons(static_cast<uint16_t>(port));
    if (inet_pton(AF_INET6, ip, &sin6.sin6_addr) != 1) {
        std::fprintf(stderr, "bad address %s\n", ip);
        std::exit(2);
    }
    std::memcpy(&d.address, &sin6, sizeof sin6);
    d.length = sizeof sin6;
    d.family = AF_INET6;
    d.headerBytes = 48;
    return d;
}

// A socket bound to port on every IPv4 and IPv6 address.
int BindDualStack(int type, int port)
{
    const int fd = socket(AF_INET6, type, 0);
    if (fd < 0) {
        // A kernel without IPv6: IPv4 alone.
        const int fd4 = socket(AF_INET, type, 0);
        const sockaddr_in any4 = Endpoint("0.0.0.0", port);
        if (fd4 < 0 || bind(fd4, reinterpret_cast<const sockaddr*>(&any4), sizeof any4) != 0)
            return -1;
        return fd4;
    }
    const int off = 0, on = 1;
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in6 any{};
    any.sin6_family = AF_INET6;
    any.sin6_port = htons(static_cast<uint16_t>(port));
    if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&any), sizeof any) != 0)
        return -1;
    return fd;
}

uint64_t NowNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return uint64_t(ts.tv_sec) * 1000000000u + uint64_t(ts.tv_nsec);
}

void SleepUntilNs(uint64_t deadline)
{
    timespec ts{static_cast<time_t>(deadline / 1000000000u),
                static_cast<long>(deadline % 1000000000u)};
    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
}

int SendUdp(const char* dst, int port, int ipSize, long count, long perSecond, bool stay = false)
{
    const Destination to = DestinationOf(dst, port);
    if (ipSize < to.headerBytes || ipSize > 65535)
        return std::fprintf(stderr, "ip-size must be %d..65535\n", to.headerBytes), 2;
    const int fd = socket(to.family, SOCK_DGRAM, 0);
    if (fd < 0)
        return Fail("socket");
    if (connect(fd, reinterpret_cast<const sockaddr*>(&to.address), to.length) != 0)
        return Fail("connect");
    std::vector<char> payload(size_t(ipSize - to.headerBytes), 'g');

    const uint64_t start = NowNs();
    uint64_t firstSent = 0;
    long sent = 0;
    for (long i = 0; i < count; ++i) {
        // Paced sending keeps to an absolute schedule in steps of a millisecond.
        if (perSecond > 0 && i % std::max(1L, perSecond / 1000) == 0)
            SleepUntilNs(start + uint64_t(i) * 1000000000u / uint64_t(perSecond));
        if (send(fd, payload.data(), payload.size(), 0) == static_cast<ssize_t>(payload.size()))
            ++sent;
        if (i == 0)
            firstSent = NowNs();
    }
    const double seconds = double(NowNs() - start) / 1e9;
    // The sender's CPU time carries the kernel's work on the link, including
    // what any capture adds to each packet.
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    const uint64_t cpuNs = uint64_t(cpu.tv_sec) * 1000000000u + uint64_t(cpu.tv_nsec);
    // Bytes are IP bytes; the time of the first send is on the monotonic clock.
    std::printf("sent %ld %lld %.3f %llu %llu\n", sent, static_cast<long long>(sent) * ipSize,
                seconds, static_cast<unsigned long long>(firstSent),
                static_cast<unsigned long long>(cpuNs));
    if (stay) {
        // The socket stays this process's until it is killed.
        std::fflush(stdout);
        for (;;)
            pause();
    }
    close(fd);
    return sent == count ? 0 : 3;
}

int SendUdpFlows(const char* dst, int firstPort, int ipSize, long count, bool stay)
{
    Destination to = DestinationOf(dst, firstPort);
    if (ipSize < to.headerBytes || ipSize > 65535 || count < 1 || firstPort + count > 65536)
        return std::fprintf(stderr, "bad ip-size or count\n"), 2;
    const int fd = socket(to.family, SOCK_DGRAM, 0);
    if (fd < 0)
        return Fail("socket");
    std::vector<char> payload(size_t(ipSize - to.headerBytes), 'f');
    long sent = 0;
    for (long i = 0; i < count; ++i) {
        const uint16_t port = htons(static_cast<uint16_t>(firstPort + i));
        if (to.family == AF_INET)
            reinterpret_cast<sockaddr_in*>(&to.address)->sin_port = port;
        else
            reinterpret_cast<sockaddr_in6*>(&to.address)->sin6_port = port;
        if (sendto(fd, payload.data(), payload.size(), 0,
                   reinterpret_cast<const sockaddr*>(&to.address),
                   to.length) == static_cast<ssize_t>(payload.size()))
            ++sent;
    }
    std::printf("sent %ld %lld\n", sent, static_cast<long long>(sent) * ipSize);
    if (stay) {
        std::fflush(stdout);
        for (;;)
            pause();
    }
    close(fd);
    return sent == count ? 0 : 3;
}

int SendUdpSegmented(const char* dst, int port, int payloadSize, int segment, long sends)
{
    const Destination to = DestinationOf(dst, port);
    if (payloadSize < 1 || segment < 1 || payloadSize > 60000)
        return std::fprintf(stderr, "bad payload or segment size\n"), 2;
    const int fd = socket(to.family, SOCK_DGRAM, 0);
    if (fd < 0)
        return Fail("socket");
    // Each send leaves the socket as one packet that the kernel cuts into
    // datagrams of `segment` payload bytes as late as it can.
    if (setsockopt(fd, SOL_UDP, UDP_SEGMENT, &segment, sizeof segment) != 0)
        return Fail("UDP_SEGMENT");
    if (connect(fd, reinterpret_cast<const sockaddr*>(&to.address), to.length) != 0)
        return Fail("connect");
    std::vector<char> payload(size_t(payloadSize), 'g');
    long sent = 0;
    for (long i = 0; i < sends; ++i) {
        if (send(fd, payload.data(), payload.size(), 0) == static_cast<ssize_t>(payload.size()))
            ++sent;
    }
    close(fd);
    // What went on the wire: each send's datagrams with their own headers.
    const long datagrams = (payloadSize + segment - 1) / segment;
    std::printf("sent %ld %lld %ld\n", sent * datagrams,
                static_cast<long long>(sent) * (payloadSize + datagrams * to.headerBytes), sent);
    return sent == sends ? 0 : 3;
}

int Sink(int port)
{
    if (BindDualStack(SOCK_DGRAM, port) < 0)
        return Fail("sink");
    std::printf("ready\n");
    std::fflush(stdout);
    for (;;)
        pause();
}

int TcpReceive(int port)
{
    const int listener = BindDualStack(SOCK_STREAM, port);
    if (listener < 0 || listen(listener, 1) != 0)
        return Fail("listen");
    std::printf("ready\n");
    std::fflush(stdout);
    const int fd = accept(listener, nullptr, nullptr);
    if (fd < 0)
        return Fail("accept");
    static char buffer[1 << 16];
    long long total = 0;
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
        total += n;
    close(fd);
    close(listener);
    std::printf("received %lld\n", total);
    return 0;
}

int TcpSend(const char* dst, int port, long long bytes)
{
    const Destination to = DestinationOf(dst, port);
    int fd = -1;
    // The receiver may still be starting: retry for up to three seconds.
    for (int attempt = 0; attempt < 300; ++attempt) {
        fd = socket(to.family, SOCK_STREAM, 0);
        if (connect(fd, reinterpret_cast<const sockaddr*>(&to.address), to.length) == 0)
            break;
        close(fd);
        fd = -1;
        usleep(10000);
    }
    if (fd < 0)
        return Fail("connect");
    static char buffer[1 << 16];
    std::memset(buffer, 'g', sizeof buffer);
    for (long long left = bytes; left > 0;) {
        const ssize_t n = write(fd, buffer, size_t(std::min<long long>(left, sizeof buffer)));
        if (n <= 0)
            return Fail("write");
        left -= n;
    }
    // Wait for the receiver's close, so that every segment has been acknowledged.
    shutdown(fd, SHUT_WR);
    while (read(fd, buffer, sizeof buffer) > 0) {
    }
    close(fd);
    std::printf("sent %lld\n", bytes);
    return 0;
}

uint16_t Checksum(const uint8_t* p, size_t n)
{
    uint32_t sum = 0;
    for (size_t i = 0; i + 1 < n; i += 2)
        sum += uint32_t(p[i] << 8 | p[i + 1]);
    while (sum >> 16)
        sum = (sum & 0xffff) + (sum >> 16);
    return static_cast<uint16_t>(~sum);
}

bool ParseMac(const char* text, uint8_t* mac)
{
    unsigned v[6];
    if (std::sscanf(text, "%x:%x:%x:%x:%x:%x", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]) != 6)
        return false;
    for (int i = 0; i < 6; ++i)
        mac[i] = static_cast<uint8_t>(v[i]);
    return true;
}

int SendFrame(const char* ifname, const char* dstMac, const char* dstIp, int port, int ipSize,
              int frameSize)
{
    const int fd = socket(AF_PACKET, SOCK_RAW, htons(ETH_P_IP));
    if (fd < 0)
        return Fail("packet socket");
    ifreq ifr{};
    std::snprintf(ifr.ifr_name, sizeof ifr.ifr_name, "%s", ifname);
    if (ioctl(fd, SIOCGIFHWADDR, &ifr) != 0)
        return Fail("SIOCGIFHWADDR");
    uint8_t src[6];
    std::memcpy(src, ifr.ifr_hwaddr.sa_data, 6);
    ifreq addr{};
    std::snprintf(addr.ifr_name, sizeof addr.ifr_name, "%s", ifname);
    const int ipFd = socket(AF_INET, SOCK_DGRAM, 0);
    if (ioctl(ipFd, SIOCGIFADDR, &addr) != 0)
        return Fail("SIOCGIFADDR");
    close(ipFd);

    std::vector<uint8_t> frame(size_t(std::max(frameSize, 14 + ipSize)), 0);
    if (!ParseMac(dstMac, frame.data()))
        return std::fprintf(stderr, "bad mac\n"), 2;
    std::memcpy(frame.data() + 6, src, 6);
    frame[12] = 0x08;
    uint8_t* ip = frame.data() + 14;
    ip[0] = 0x45;
    ip[2] = uint8_t(ipSize >> 8);
    ip[3] = uint8_t(ipSize);
    ip[8] = 64;
    ip[9] = IPPROTO_UDP;
    std::memcpy(ip + 12, &reinterpret_cast<sockaddr_in*>(&addr.ifr_addr)->sin_addr, 4);
    const sockaddr_in to = Endpoint(dstIp, port);
    std::memcpy(ip + 16, &to.sin_addr, 4);
    const uint16_t sum = Checksum(ip, 20);
    ip[10] = uint8_t(sum >> 8);
    ip[11] = uint8_t(sum);
    uint8_t* udp = ip + 20;
    udp[2] = uint8_t(port >> 8);
    udp[3] = uint8_t(port);
    udp[4] = uint8_t((ipSize - 20) >> 8);
    udp[5] = uint8_t(ipSize - 20);
    udp[0] = udp[2];
    udp[1] = udp[3];

    sockaddr_ll sll{};
    sll.sll_family = AF_PACKET;
    sll.sll_protocol = htons(ETH_P_IP);
    sll.sll_ifindex = static_cast<int>(if_nametoindex(ifname));
    sll.sll_halen = 6;
    std::memcpy(sll.sll_addr, frame.data(), 6);
    if (sendto(fd, frame.data(), frame.size(), 0, reinterpret_cast<const sockaddr*>(&sll),
               sizeof sll) != static_cast<ssize_t>(frame.size()))
        return Fail("sendto");
    std::printf("sent 1 %d\n", ipSize);
    close(fd);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "udp" && (argc == 6 || argc == 7))
        return SendUdp(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atol(argv[5]),
                       argc == 7 ? std::atol(argv[6]) : 0);
    if (mode == "udp-stay" && argc == 6)
        return SendUdp(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atol(argv[5]), 0,
                       true);
    if (mode == "udp-flows" && (argc == 6 || (argc == 7 && std::string(argv[6]) == "stay")))
        return SendUdpFlows(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atol(argv[5]),
                            argc == 7);
    if (mode == "udp-gso" && argc == 7)
        return SendUdpSegmented(argv[2], std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]),
                                std::atol(argv[6]));
    if (mode == "sink" && argc == 3)
        return Sink(std::atoi(argv[2]));
    if (mode == "tcp-recv" && argc == 3)
        return TcpReceive(std::atoi(argv[2]));
    if (mode == "tcp-send" && argc == 5)
        return TcpSend(argv[2], std::atoi(argv[3]), std::atoll(argv[4]));
    if (mode == "frame" && argc == 8)
        return SendFrame(argv[2], argv[3], argv[4], std::atoi(argv[5]), std::atoi(argv[6]),
                         std::atoi(argv[7]));
    std::fprintf(stderr, "usage: see the comment at the top of traffic_sender.cpp\n");
    return 2;
}
