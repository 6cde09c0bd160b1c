/*
 * Turns a PacketTie into the protocol and device index of an AF_PACKET bind, so one call moves a
 * capture socket between detached, tied and all-frames states.
 */
#include "PacketBinding.h"

#include <arpa/inet.h>
#include <linux/if_ether.h>
#include <linux/if_packet.h>
#include <sys/socket.h>

bool TiePacketSocket(int fd, int ifindex, PacketTie tie)
{
    sockaddr_ll sll{};
    sll.sll_family = AF_PACKET;
    // A tie outside the three cases leaves both protocol and index 0, which binds like OnlyTied on
    // every device.
    switch (tie) {
    case PacketTie::Nothing:
        sll.sll_protocol = htons(kNoFrameProtocol);
        sll.sll_ifindex = 0;
        break;
    case PacketTie::OnlyTied:
        sll.sll_protocol = 0;
        sll.sll_ifindex = ifindex;
        break;
    case PacketTie::EveryFrame:
        sll.sll_protocol = htons(ETH_P_ALL);
        sll.sll_ifindex = ifindex;
        break;
    }
    return bind(fd, reinterpret_cast<const sockaddr*>(&sll), sizeof sll) == 0;
}
