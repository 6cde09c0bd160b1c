#include "PacketRing.h"

#include "Capture.h"
#include "DatagramLength.h"
#include "PacketBinding.h"
#include "Privilege.h"

#include <arpa/inet.h>
#include <linux/filter.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

bool SetOption(int fd, int level, int name, const void* value, socklen_t size)
{
    return setsockopt(fd, level, name, value, size) == 0;
}

bool SetIntOption(int fd, int level, int name, int value)
{
    return SetOption(fd, level, name, &value, sizeof value);
}

// The virtio-net header the kernel writes just before each frame when
// PACKET_VNET_HDR is on (host byte order).
struct VnetHeader
{
    uint8_t flags;
    uint8_t gsoType;
    uint16_t headerLength;
    uint16_t gsoSize;
    uint16_t checksumStart;
    uint16_t checksumOffset;
};
static_assert(sizeof(VnetHeader) == 10);

} // namespace

CPacketRingBackend::CPacketRingBackend(RingGeometry geometry) : m_geometry(geometry) {}

CPacketRingBackend::~CPacketRingBackend()
{
    Close();
}

bool CPacketRingBackend::CreateSocket()
{
    Close();
    const std::optional<int> early = TakeEarlyCaptureSocket();
    m_fd = early ? *early : CreateQuietPacketSocket();
    // The interface list is read in the socket's own network namespace.
    if (m_fd >= 0 && !m_netlink.Open())
        std::fprintf(stderr, "gavelstrand: cannot open a route netlink socket: %s\n",
                     std::strerror(errno));
    return m_fd >= 0;
}

bool CPacketRingBackend::QueryInterfaces(std::vector<NetInterface>& out)
{
    return m_netlink.Query(out);
}

bool CPacketRingBackend::Bind(int ifindex)
{
    if (m_fd < 0)
        return false;
    // Before the ring exists the socket is only tied to its interface;
    // afterwards it receives every protocol there. Index 0 detaches it.
    const PacketTie tie = ifindex == 0 ? PacketTie::Nothing
                          : m_ring     ? PacketTie::EveryFrame
                                       : PacketTie::OnlyTied;
    if (!TiePacketSocket(m_fd, ifindex, tie))
        return false;
    m_ifindex = ifindex;
    return true;
}

bool CPacketRingBackend::AttachFilter()
{
    // Keep IPv4 and IPv6 only (the ethertype the kernel assigned, so VLAN
    // tags and link types do not matter) and only the first kSnapLength
    // bytes; ARP and the rest never reach the ring. Locked, so nobody holding
    // the socket can widen it.
    static sock_filter code[] = {
        BPF_STMT(BPF_LD | BPF_H | BPF_ABS, static_cast<uint32_t>(SKF_AD_OFF + SKF_AD_PROTOCOL)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ETH_P_IP, 1, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ETH_P_IPV6, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, kSnapLength),
        BPF_STMT(BPF_RET | BPF_K, 0),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof code / sizeof code[0]), code};
    return SetOption(m_fd, SOL_SOCKET, SO_ATTACH_FILTER, &program, sizeof program) &&
           SetIntOption(m_fd, SOL_SOCKET, SO_LOCK_FILTER, 1);
}

bool CPacketRingBackend::EnableReceiveAll()
{
    if (m_fd < 0)
        return false;
    // The virtio-net header tells how many segments a not yet segmented
    // packet stands for; it must be switched on before the ring exists.
    if (!AttachFilter() || !SetIntOption(m_fd, SOL_PACKET, PACKET_VNET_HDR, 1) ||
        !SetIntOption(m_fd, SOL_PACKET, PACKET_VERSION, TPACKET_V3))
        return false;

    tpacket_req3 req{};
    req.tp_block_size = m_geometry.blockSize;
    req.tp_block_nr = m_geometry.blockCount;
    req.tp_frame_size = 2048; // only checked for alignment with TPACKET_V3
    req.tp_frame_nr = m_geometry.blockSize / req.tp_frame_size * m_geometry.blockCount;
    req.tp_retire_blk_tov = m_geometry.retireTimeoutMs;
    if (!SetOption(m_fd, SOL_PACKET, PACKET_RX_RING, &req, sizeof req))
        return false;

    m_ringSize = size_t(m_geometry.blockSize) * m_geometry.blockCount;
    void* ring = mmap(nullptr, m_ringSize, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, 0);
    if (ring == MAP_FAILED) {
        m_ringSize = 0;
        return false;
    }
    m_ring = static_cast<uint8_t*>(ring);
    m_nextBlock = 0;
    return m_ifindex == 0 || Bind(m_ifindex);
}

void CPacketRingBackend::DeliverBlock(uint8_t* block, const DeliverFn& deliver)
{
    const auto* desc = reinterpret_cast<const tpacket_block_desc*>(block);
    const uint32_t count = desc->hdr.bh1.num_pkts;
    uint32_t offset = desc->hdr.bh1.offset_to_first_pkt;
    for (uint32_t i = 0; i < count; ++i) {
        const auto* hdr = reinterpret_cast<const tpacket3_hdr*>(block + offset);
        const auto* sll = reinterpret_cast<const sockaddr_ll*>(block + offset +
                                                               TPACKET_ALIGN(sizeof(tpacket3_hdr)));
        const auto* vnet =
            reinterpret_cast<const VnetHeader*>(block + offset + hdr->tp_mac - sizeof(VnetHeader));
        // The socket sees link-layer frames (the kernel offers the virtio-net
        // header to raw packet sockets only); the datagram starts at the
        // network header.
        const uint32_t linkLen = hdr->tp_net - hdr->tp_mac;

        CapturedDatagram datagram;
        datagram.data = block + offset + hdr->tp_net;
        datagram.capturedLen = hdr->tp_snaplen > linkLen ? hdr->tp_snaplen - linkLen : 0;
        datagram.packetLen = hdr->tp_len > linkLen ? hdr->tp_len - linkLen : 0;
        datagram.segmentation.gsoType = vnet->gsoType;
        datagram.segmentation.gsoSize = vnet->gsoSize;
        datagram.etherType = ntohs(sll->sll_protocol);

        deliver(TrafficAmount{WireLength(datagram), 1}, DirectionOfPacketType(sll->sll_pkttype),
                IpVersionOf(datagram));
        offset += hdr->tp_next_offset;
    }
}

int CPacketRingBackend::ReadWaiting(const DeliverFn& deliver)
{
    if (!m_ring)
        return m_fd < 0 ? EBADF : 0;
    // A read started from inside a delivery would hand over the block being
    // walked a second time; the walk in progress takes everything anyway.
    if (m_bReading)
        return 0;
    m_bReading = true;

    // At most one pass over the ring, so a sustained flood cannot keep the
    // event loop from everything else; the socket stays readable meanwhile.
    for (uint32_t n = 0; n < m_geometry.blockCount; ++n) {
        uint8_t* block = m_ring + size_t(m_nextBlock) * m_geometry.blockSize;
        auto* desc = reinterpret_cast<tpacket_block_desc*>(block);
        std::atomic_ref<uint32_t> status(desc->hdr.bh1.block_status);
        if (!(status.load(std::memory_order_acquire) & TP_STATUS_USER))
            break;
        DeliverBlock(block, deliver);
        status.store(TP_STATUS_KERNEL, std::memory_order_release);
        m_nextBlock = (m_nextBlock + 1) % m_geometry.blockCount;
    }
    m_bReading = false;
    ReportDrops();

    // Errors arrive beside the ring, e.g. ENETDOWN when the interface goes
    // down; reading the error clears it.
    int error = 0;
    socklen_t size = sizeof error;
    if (getsockopt(m_fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
        return errno;
    return error;
}

void CPacketRingBackend::ReportDrops()
{
    // The kernel's counters restart at each query: what is read here is kept
    // for ReadStatistics.
    tpacket_stats_v3 stats{};
    socklen_t size = sizeof stats;
    if (m_fd < 0 || getsockopt(m_fd, SOL_PACKET, PACKET_STATISTICS, &stats, &size) != 0)
        return;
    m_statistics.packets += stats.tp_packets;
    m_statistics.drops += stats.tp_drops;
    if (stats.tp_drops != 0)
        std::fprintf(stderr,
                     "gavelstrand: the receive ring was full: %u of %u packets were not counted\n",
                     stats.tp_drops, stats.tp_packets);
}

bool CPacketRingBackend::ReadStatistics(CaptureStatistics& out)
{
    if (m_fd < 0)
        return false;
    ReportDrops();
    out = m_statistics;
    m_statistics = {};
    return true;
}

void CPacketRingBackend::Close()
{
    if (m_ring)
        munmap(m_ring, m_ringSize);
    m_ring = nullptr;
    m_ringSize = 0;
    if (m_fd >= 0)
        close(m_fd);
    m_fd = -1;
    m_ifindex = 0;
    m_netlink.Close();
}
