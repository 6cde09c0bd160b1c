#pragma once

#include "NetInterface.h"

#include <functional>
#include <vector>

// The kernel's interface list through rtnetlink: read on request, and a
// descriptor that becomes readable whenever a link or an address changes.
// Both sockets belong to the network namespace they were opened in.
class CRouteNetlink
{
public:
    CRouteNetlink() = default;
    ~CRouteNetlink();
    CRouteNetlink(const CRouteNetlink&) = delete;
    CRouteNetlink& operator=(const CRouteNetlink&) = delete;

    bool Open();
    void Close();

    // Every interface with its state and addresses, in the kernel's order.
    bool Query(std::vector<NetInterface>& out);

    // Readable when something changed; DrainEvents empties it.
    int EventFd() const { return m_eventFd; }
    void DrainEvents();

private:
    bool Dump(int type, const std::function<void(const struct nlmsghdr*)>& each);

    int m_queryFd = -1;
    int m_eventFd = -1;
    unsigned m_sequence = 0;
};
