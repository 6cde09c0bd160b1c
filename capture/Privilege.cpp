#include "Privilege.h"

#include <linux/if_packet.h>
#include <sys/capability.h>
#include <sys/prctl.h>
#include <sys/socket.h>

namespace {

enum class EarlyState
{
    NotTried,
    Held,
    Failed,
};

EarlyState g_earlyState = EarlyState::NotTried;
int g_earlyFd = -1;

} // namespace

int CreateQuietPacketSocket()
{
    // Protocol 0: no packet reaches the socket before the capture binds it to
    // its interface, so nothing from other interfaces queues up meanwhile.
    return socket(AF_PACKET, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
}

void AcquireCaptureSocketEarly()
{
    if (g_earlyState == EarlyState::Held)
        return;
    g_earlyFd = CreateQuietPacketSocket();
    g_earlyState = g_earlyFd >= 0 ? EarlyState::Held : EarlyState::Failed;
}

std::optional<int> TakeEarlyCaptureSocket()
{
    switch (g_earlyState) {
    case EarlyState::Held: {
        const int fd = g_earlyFd;
        g_earlyFd = -1;
        g_earlyState = EarlyState::NotTried;
        return fd;
    }
    case EarlyState::Failed:
        // The privilege is gone by now; trying again could not succeed.
        return -1;
    default:
        return std::nullopt;
    }
}

void DropAllPrivileges()
{
    // The bounding set can only shrink while CAP_SETPCAP is still effective.
    for (cap_value_t cap = 0; cap < static_cast<cap_value_t>(cap_max_bits()); ++cap)
        cap_drop_bound(cap);
    cap_reset_ambient();
    if (cap_t empty = cap_init()) {
        cap_set_proc(empty);
        cap_free(empty);
    }
    prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
}
