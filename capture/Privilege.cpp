#include "Privilege.h"

#include "InvokingUser.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <linux/if_packet.h>
#include <sys/capability.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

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

namespace {

int SystemPrctl(int option, unsigned long value)
{
    return prctl(option, value, 0UL, 0UL, 0UL);
}

// A step of the drop failed: going on would run the toolkit with a privilege.
[[noreturn]] void RefuseAfterFailedStep(const char* step)
{
    std::fprintf(stderr,
                 "gavelstrand: cannot give up the capture privileges (%s failed: %s); the "
                 "program ends\n",
                 step, std::strerror(errno));
    std::exit(1);
}

[[noreturn]] void RefuseToRun(const std::string& why)
{
    std::fprintf(stderr, "gavelstrand: cannot give up root for the user who started it: %s\n",
                 why.c_str());
    std::exit(1);
}

// The group first: once the user id is no longer 0 it cannot be changed.
void BecomeUser(const InvokingUser& user)
{
    if (setresgid(user.gid, user.gid, user.gid) != 0)
        RefuseToRun(std::string("setting the group: ") + std::strerror(errno));
    if (setresuid(user.uid, user.uid, user.uid) != 0)
        RefuseToRun(std::string("setting the user: ") + std::strerror(errno));
    // Root's home and name would send the toolkit's files and the display's
    // authority look-up to places this user cannot read.
    if (!user.home.empty())
        setenv("HOME", user.home.c_str(), 1);
    if (!user.name.empty()) {
        setenv("USER", user.name.c_str(), 1);
        setenv("LOGNAME", user.name.c_str(), 1);
    }
}

} // namespace

const PrivilegeCalls& SystemPrivilegeCalls()
{
    static const PrivilegeCalls calls{cap_init, cap_set_proc, SystemPrctl};
    return calls;
}

void DropAllPrivileges()
{
    DropAllPrivileges(SystemPrivilegeCalls());
}

void DropAllPrivileges(const PrivilegeCalls& calls)
{
    const bool startedByRoot = getuid() == 0 && geteuid() == 0;
    const InvokingUser user = startedByRoot ? FindInvokingUser() : InvokingUser{};
    if (user.kind == InvokingUser::Kind::Invalid)
        RefuseToRun(user.problem);

    // The bounding set can only shrink while CAP_SETPCAP is still effective.
    for (cap_value_t cap = 0; cap < static_cast<cap_value_t>(cap_max_bits()); ++cap)
        cap_drop_bound(cap);
    // Root's supplementary groups are not the user's, and plain root needs none.
    if (startedByRoot && setgroups(0, nullptr) != 0 && user.kind == InvokingUser::Kind::User)
        RefuseToRun(std::string("clearing the groups: ") + std::strerror(errno));
    if (user.kind == InvokingUser::Kind::User)
        BecomeUser(user);
    else if (startedByRoot)
        std::fprintf(stderr, "gavelstrand: started by root, not for another user through sudo "
                             "or pkexec: every capability is given up, but the program still runs "
                             "as root. Give the binary cap_net_raw and start it as your own user "
                             "instead.\n");
    // Emptying the permitted set empties the ambient set with it; this only
    // spares older kernels a step they know nothing of.
    cap_reset_ambient();
    cap_t empty = calls.capInit();
    if (!empty)
        RefuseAfterFailedStep("making an empty capability set (cap_init)");
    const int cleared = calls.capSetProc(empty);
    const int clearError = errno;
    cap_free(empty);
    errno = clearError;
    if (cleared != 0)
        RefuseAfterFailedStep("clearing the process's capabilities (cap_set_proc)");
    if (calls.prctl(PR_SET_NO_NEW_PRIVS, 1) != 0)
        RefuseAfterFailedStep("forbidding new privileges (prctl PR_SET_NO_NEW_PRIVS)");
    // Not dumpable: no process of the same user may trace this one, read its
    // memory or take its descriptors (the capture socket) with pidfd_getfd.
    if (calls.prctl(PR_SET_DUMPABLE, 0) != 0)
        RefuseAfterFailedStep("making the process undumpable (prctl PR_SET_DUMPABLE)");
}
