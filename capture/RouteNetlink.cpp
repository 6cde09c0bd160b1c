/*
 * Reads the kernel's network interface list over rtnetlink and reports when it changes. Open makes
 * two sockets: a blocking query socket with a receive timeout, which Dump uses to send one dump
 * request and pass each matching reply to a callback, and a non-blocking event socket subscribed
 * to link and address changes. Query dumps links first, then addresses, attaching each address to
 * the link of the same index. Callers wait on EventFd, call DrainEvents, then Query again.
 */
#include "RouteNetlink.h"

#include <linux/if_addr.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>

namespace {

// Groups 0 gives a socket that receives only replies to its own requests; nl_pid stays 0, so the
// kernel picks the port id.
int OpenRouteSocket(unsigned groups, int flags)
{
    const int fd = socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | flags, NETLINK_ROUTE);
    if (fd < 0)
        return -1;
    sockaddr_nl local{};
    local.nl_family = AF_NETLINK;
    local.nl_groups = groups;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

NetInterface* FindIndex(std::vector<NetInterface>& list, int index)
{
    for (NetInterface& i : list) {
        if (i.index == index)
            return &i;
    }
    return nullptr;
}

} // namespace

CRouteNetlink::~CRouteNetlink()
{
    Close();
}

bool CRouteNetlink::Open()
{
    // Earlier sockets are released first, so Open can also reopen.
    Close();
    m_queryFd = OpenRouteSocket(0, 0);
    m_eventFd =
        OpenRouteSocket(RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV6_IFADDR, SOCK_NONBLOCK);
    // If either socket fails, both are closed, so the object never holds just one.
    if (m_queryFd < 0 || m_eventFd < 0) {
        Close();
        return false;
    }
    // A request that the kernel never answers must not hang the program.
    timeval timeout{2, 0};
    setsockopt(m_queryFd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    return true;
}

void CRouteNetlink::Close()
{
    // Resetting to -1 after closing lets the destructor and Open both call Close safely.
    for (int* fd : {&m_queryFd, &m_eventFd}) {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
}

void CRouteNetlink::DrainEvents()
{
    // The messages only say that something changed; Query reads the whole
    // list again, which also covers a queue that overflowed.
    char buffer[8192];
    while (m_eventFd >= 0) {
        const ssize_t got = recv(m_eventFd, buffer, sizeof buffer, MSG_DONTWAIT);
        // ENOBUFS (queue overflowed) and EINTR keep the loop reading; EAGAIN (queue empty) and
        // other errors end it.
        if (got == 0 || (got < 0 && errno != EINTR && errno != ENOBUFS))
            break;
    }
}

bool CRouteNetlink::Dump(int type, const std::function<void(const nlmsghdr*)>& each)
{
    struct
    {
        nlmsghdr header;
        rtgenmsg body;
    } request{};
    request.header.nlmsg_len = sizeof request;
    request.header.nlmsg_type = static_cast<uint16_t>(type);
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    // Each request gets a new number, so replies left over from a dump abandoned after a timeout
    // or error fail the check at 315 and are skipped.
    request.header.nlmsg_seq = ++m_sequence;
    request.body.rtgen_family = AF_UNSPEC;
    if (m_queryFd < 0 || send(m_queryFd, &request, sizeof request, 0) != sizeof request)
        return false;

    // Larger than any one message of a dump, so none is cut short.
    std::vector<nlmsghdr> storage(65536 / sizeof(nlmsghdr));
    char* buffer = reinterpret_cast<char*>(storage.data());
    for (;;) {
        const ssize_t got = recv(m_queryFd, buffer, storage.size() * sizeof(nlmsghdr), 0);
        if (got < 0 && errno == EINTR)
            continue;
        // A timeout (EAGAIN after 2 s) or a closed socket ends the dump as a failure.
        if (got <= 0)
            return false;
        int left = static_cast<int>(got);
        for (auto* h = reinterpret_cast<const nlmsghdr*>(buffer); NLMSG_OK(h, left);
             h = NLMSG_NEXT(h, left)) {
            if (h->nlmsg_seq != m_sequence)
                continue;
            if (h->nlmsg_type == NLMSG_DONE)
                return true;
            if (h->nlmsg_type == NLMSG_ERROR)
                return false;
            each(h);
        }
    }
}

bool CRouteNetlink::Query(std::vector<NetInterface>& out)
{
    std::vector<NetInterface> list;
    // Links come first because the address dump can only attach to indexes already in the list.
    const bool linksRead = Dump(RTM_GETLINK, [&](const nlmsghdr* h) {
        if (h->nlmsg_type != RTM_NEWLINK)
            return;
        const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(h));
        NetInterface i;
        i.index = info->ifi_index;
        i.up = (info->ifi_flags & IFF_UP) != 0;
        i.loopback = (info->ifi_flags & IFF_LOOPBACK) != 0;
        int left = static_cast<int>(IFLA_PAYLOAD(h));
        for (auto* a = IFLA_RTA(info); RTA_OK(a, left); a = RTA_NEXT(a, left)) {
            if (a->rta_type == IFLA_IFNAME)
                i.name.assign(static_cast<const char*>(RTA_DATA(a)),
                              strnlen(static_cast<const char*>(RTA_DATA(a)), RTA_PAYLOAD(a)));
        }
        list.push_back(std::move(i));
    });
    if (!linksRead)
        return false;

    const bool addressesRead = Dump(RTM_GETADDR, [&](const nlmsghdr* h) {
        if (h->nlmsg_type != RTM_NEWADDR)
            return;
        const auto* info = static_cast<const ifaddrmsg*>(NLMSG_DATA(h));
        NetInterface* i = FindIndex(list, static_cast<int>(info->ifa_index));
        // An address whose link appeared after the link dump is dropped.
        if (!i)
            return;
        if (info->ifa_family == AF_INET6) {
            // Set when any address has a scope wider than link (global or site); link-local
            // addresses alone leave it false.
            i->ipv6 = i->ipv6 || info->ifa_scope < RT_SCOPE_LINK;
            return;
        }
        if (info->ifa_family != AF_INET)
            return;
        // IFA_LOCAL is the interface's own address; IFA_ADDRESS is the peer's
        // on a point-to-point link and the same as IFA_LOCAL elsewhere.
        const in_addr* local = nullptr;
        int left = static_cast<int>(IFA_PAYLOAD(h));
        for (auto* a = IFA_RTA(info); RTA_OK(a, left); a = RTA_NEXT(a, left)) {
            // IFA_LOCAL always wins; IFA_ADDRESS is kept only until an IFA_LOCAL is seen. The size
            // check skips malformed attributes.
            if ((a->rta_type == IFA_LOCAL || (a->rta_type == IFA_ADDRESS && !local)) &&
                RTA_PAYLOAD(a) == sizeof(in_addr))
                local = static_cast<const in_addr*>(RTA_DATA(a));
        }
        if (local)
            i->ipv4.push_back(*local);
    });
    if (!addressesRead)
        return false;
    // The caller's list changes only when both dumps succeeded.
    out = std::move(list);
    return true;
}
