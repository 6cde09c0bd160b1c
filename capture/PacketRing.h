#pragma once

#include "CaptureBackend.h"
#include "DatagramLength.h"
#include "RouteNetlink.h"

#include <cstddef>
#include <cstdint>

// Shape of the receive ring. A block is handed to the program when it is full
// or when it has held packets for retireTimeoutMs; an empty block never wakes
// the program. The ring is only the fallback of the in-kernel counter, so it
// is kept small (4 MB of locked kernel memory); what overflows it is reported.
struct RingGeometry
{
    uint32_t blockSize = 1u << 18;
    uint32_t blockCount = 16;
    uint32_t retireTimeoutMs = 100;
};

// Capture through an AF_PACKET socket with a TPACKET_V3 receive ring: one
// wake-up hands over a whole block of packets, copied by the kernel without a
// system call per packet.
class CPacketRingBackend : public ICaptureBackend
{
public:
    explicit CPacketRingBackend(RingGeometry geometry = {});
    ~CPacketRingBackend() override;

    bool CreateSocket() override;
    bool QueryInterfaces(std::vector<NetInterface>& out) override;
    bool Bind(int ifindex) override;
    bool EnableReceiveAll() override;
    int Fd() const override { return m_fd; }
    int ChangeFd() const override { return m_netlink.EventFd(); }
    void DrainChanges() override { m_netlink.DrainEvents(); }
    int ReadWaiting(const DeliverFn& deliver) override;
    void Close() override;
    bool ReadStatistics(CaptureStatistics& out) override;

    // Bytes of each packet the kernel copies into the ring: a link-layer
    // header of up to 64 bytes and the window of IP, tunnel and transport
    // headers the length rule reads.
    static constexpr uint32_t kSnapLength = 64 + kWireHeaderWindow;

private:
    bool AttachFilter();
    void ReportDrops();
    void DeliverBlock(uint8_t* block, const DeliverFn& deliver);

    RingGeometry m_geometry;
    CRouteNetlink m_netlink;
    int m_fd = -1;
    int m_ifindex = 0;
    uint8_t* m_ring = nullptr;
    size_t m_ringSize = 0;
    uint32_t m_nextBlock = 0;
    bool m_bReading = false;
    CaptureStatistics m_statistics;
};
