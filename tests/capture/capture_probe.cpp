// Runs one piece of the capture in a process of its own, so the privilege
// tests can start it without capabilities, as another user or in another
// namespace. Like the program, it first scrubs its start-up environment.
//
//   drop           take the early socket, drop privileges, print the process's
//                  ids, capability sets, dumpability and the socket's state
//   drop-failing <step>
//                  the same drop with one system call failing (cap_init,
//                  cap_set_proc, no-new-privs, dumpable); prints the status
//                  lines only if the drop returns
//   hold           the same start, then print "hold <pid> <socket fd>" and wait
//   open           the same, then open the capture on the automatic choice; print every
//                  alert and the result
//   kernel         start as the program does (early socket, in-kernel counter), drop
//                  privileges, make the capture's backend and print "backend kernel" or
//                  "backend ring"
//   scrub [args]   print whether execution is secure, the folder on the way to
//                  the program open to users, the code-loading variables still
//                  set and the arguments left
//   take <uid> <gid> <command...>
//                  start command (which prints "hold <pid> <fd>"), become uid/gid
//                  and try to take that descriptor with pidfd_getfd

#include "Capture.h"
#include "KernelCounter.h"
#include "Privilege.h"
#include "SecureEnvironment.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <string>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void PrintStatusLines()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Cap", 0) == 0 || line.rfind("NoNewPrivs", 0) == 0 ||
            line.rfind("Uid:", 0) == 0 || line.rfind("Gid:", 0) == 0 ||
            line.rfind("Groups:", 0) == 0)
            std::printf("%s\n", line.c_str());
    }
    std::printf("dumpable %d\n", prctl(PR_GET_DUMPABLE, 0, 0, 0, 0));
    const char* home = std::getenv("HOME");
    std::printf("home %s\n", home ? home : "(unset)");
}

// The socket made at start: "socket cloexec" when held and closed on exec.
int ReportSocket()
{
    const int fd = TakeEarlyCaptureSocket().value_or(-1);
    if (fd < 0)
        std::printf("socket none\n");
    else
        std::printf("socket %s\n", (fcntl(fd, F_GETFD) & FD_CLOEXEC) ? "cloexec" : "inherited");
    return fd;
}

void Scrubbed(int argc, char** argv)
{
    std::printf("secure %d\n", IsSecureExecution() ? 1 : 0);
    std::printf("open folder %s\n", ProgramFolderOpenToUsers().c_str());
    for (const char* const* name = kCodeLoadingVariables; *name; ++name)
        if (const char* value = std::getenv(*name))
            std::printf("env %s=%s\n", *name, value);
    if (const char* value = std::getenv("QT_DEBUG_PLUGINS"))
        std::printf("env QT_DEBUG_PLUGINS=%s\n", value);
    for (int i = 2; i < argc; ++i)
        std::printf("arg %s\n", argv[i]);
}

// The taker starts the holder as its child, so that even a system that lets
// processes trace only their descendants would allow the attempt, and only the
// holder's own protection can refuse it.
int Take(uid_t uid, gid_t gid, char** command)
{
    int out[2];
    if (pipe(out) != 0)
        return 3;
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        close(out[1]);
        execvp(command[0], command);
        _exit(127);
    }
    close(out[1]);
    FILE* in = fdopen(out[0], "r");
    int pid = 0, fd = -1;
    char line[256] = {};
    while (std::fgets(line, sizeof line, in)) {
        std::printf("holder: %s", line);
        if (std::sscanf(line, "hold %d %d", &pid, &fd) == 2)
            break;
    }
    if (pid != child)
        std::printf("holder is not the child\n");
    std::fflush(stdout);

    int result = 0;
    if (setgroups(0, nullptr) != 0 || setresgid(gid, gid, gid) != 0 ||
        setresuid(uid, uid, uid) != 0) {
        std::printf("cannot become %u\n", unsigned(uid));
        result = 4;
    } else if (pid == child && fd >= 0) {
        const int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
        const int taken = pidfd < 0 ? -1 : int(syscall(SYS_pidfd_getfd, pidfd, fd, 0));
        if (taken >= 0)
            std::printf("getfd taken\n");
        else
            std::printf("getfd %s\n", strerrorname_np(errno));
    }
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    std::fclose(in);
    return result;
}

// The system's calls, except the one named, which fails with EPERM.
std::string g_failingStep;

bool Fails(const char* step)
{
    if (g_failingStep != step)
        return false;
    errno = EPERM;
    return true;
}

const PrivilegeCalls kFailingCalls{
    [] { return Fails("cap_init") ? cap_t(nullptr) : SystemPrivilegeCalls().capInit(); },
    [](cap_t caps) { return Fails("cap_set_proc") ? -1 : SystemPrivilegeCalls().capSetProc(caps); },
    [](int option, unsigned long value) {
        if ((option == PR_SET_NO_NEW_PRIVS && Fails("no-new-privs")) ||
            (option == PR_SET_DUMPABLE && Fails("dumpable")))
            return -1;
        return SystemPrivilegeCalls().prctl(option, value);
    },
};

} // namespace

int main(int argc, char* argv[])
{
    const bool mayCapture = ScrubSecureExecution(argc, argv);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "scrub") {
        Scrubbed(argc, argv);
        return 0;
    }
    if (mode == "take" && argc > 4)
        return Take(uid_t(std::atoi(argv[2])), gid_t(std::atoi(argv[3])), argv + 4);
    if (mode == "kernel") {
        if (mayCapture) {
            AcquireCaptureSocketEarly();
            LoadKernelCounterEarly();
        }
        DropAllPrivileges();
        const bool kernel = KernelCounterLoaded();
        const std::unique_ptr<ICaptureBackend> backend = MakeLinuxCaptureBackend();
        std::printf("backend %s\n", kernel ? "kernel" : "ring");
        return 0;
    }
    if (mode == "drop-failing" && argc > 2) {
        g_failingStep = argv[2];
        if (mayCapture)
            AcquireCaptureSocketEarly();
        DropAllPrivileges(kFailingCalls);
        PrintStatusLines();
        return 0;
    }
    if (mode != "drop" && mode != "hold" && mode != "open")
        return 2;

    if (mayCapture)
        AcquireCaptureSocketEarly();
    DropAllPrivileges();
    if (mode == "drop") {
        PrintStatusLines();
        const int fd = ReportSocket();
        if (fd >= 0)
            close(fd);
        return 0;
    }
    if (mode == "hold") {
        PrintStatusLines();
        const int fd = ReportSocket();
        std::printf("hold %d %d\n", int(getpid()), fd);
        std::fflush(stdout);
        for (;;)
            pause();
    }
    CCapture capture(MakeLinuxCaptureBackend(),
                     [](CaptureAlert, const std::string& text, bool owned) {
                         std::printf("alert %s %s\n", owned ? "owned" : "unowned", text.c_str());
                     });
    const int result =
        capture.OpenCapture(CaptureChoice{}, [](int, CCapture::Watch) { return true; });
    std::printf("result %d\n", result);
    return 0;
}
