// A second copy of the program, as far as the single-instance marker goes:
// tests start it to see the marker from another process.
//   marker_probe try <name>      exit status = SingleInstanceMarker::State
//   marker_probe hold <name>     prints the state, then holds it until killed
//   marker_probe nofds <name>    tries with no file descriptor left
//   marker_probe startup <name>  prints InstanceExists and CreateInstanceMarker
//   marker_probe serve <name>    prints the state, then holds it and answers
//                                requests to show, printing "shown" for each
//   marker_probe ask <name> <ms> asks the holder to show; exit status 0 when
//                                it answered, 1 when not, 2 when nobody holds it
//   marker_probe knock <name> <uid>  sends a request to the abstract socket of
//                                uid's marker and prints the answer
// And another user's process in the way of the marker, until killed:
//   marker_probe lockfile <path>               locks path (creates it 0666)
//   marker_probe squat <name> <uid> <listen> [word]
//                  binds the abstract name of uid's marker (the private one
//                  with word), listening when listen is 1
#include "ShowRequests.h"
#include "SingleInstance.h"
#include "StartupServices.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

[[noreturn]] void ReadyThenWait(bool ready)
{
    std::printf("%s\n", ready ? "ready" : "failed");
    std::fflush(stdout);
    for (;;)
        pause();
}

void Squat(const char* name, const char* uid, bool listening, const char* word)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const int n = std::snprintf(addr.sun_path + 1, sizeof addr.sun_path - 1, "%s-%s%s%s", name, uid,
                                *word ? "-" : "", word);
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool ready = fd >= 0 && bind(fd, reinterpret_cast<const sockaddr*>(&addr), length) == 0;
    if (ready && listening)
        ready = listen(fd, 16) == 0;
    ReadyThenWait(ready);
}

void LockFile(const char* path)
{
    const int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    ReadyThenWait(fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0);
}

void Knock(const char* name, const char* uid)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const int n = std::snprintf(addr.sun_path + 1, sizeof addr.sun_path - 1, "%s-%s", name, uid);
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    char answer[64] = {};
    if (fd >= 0 && connect(fd, reinterpret_cast<const sockaddr*>(&addr), length) == 0 &&
        send(fd, "show\n", 5, MSG_NOSIGNAL) == 5) {
        const ssize_t got = recv(fd, answer, sizeof answer - 1, 0);
        answer[got > 0 ? got : 0] = '\0';
    }
    std::printf("answer:%s\n", answer);
    std::exit(0);
}

int Serve(int argc, char** argv, const QString& name)
{
    QCoreApplication app(argc, argv);
    SingleInstanceMarker marker;
    std::printf("%d\n", static_cast<int>(marker.TryAcquire(name)));
    std::fflush(stdout);
    ShowRequestListener listener;
    if (!listener.Listen(marker.requestSocket()))
        return 3;
    QObject::connect(&listener, &ShowRequestListener::showRequested, [] {
        std::printf("shown\n");
        std::fflush(stdout);
    });
    QObject::connect(&listener, &ShowRequestListener::saveRequested, [] {
        std::printf("saved\n");
        std::fflush(stdout);
    });
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "knock") == 0)
        Knock(argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "ask") == 0) {
        SingleInstanceMarker marker;
        if (marker.TryAcquire(QString::fromLocal8Bit(argv[2])) !=
            SingleInstanceMarker::State::HeldElsewhere)
            return 2;
        return marker.AskHolderToShow(std::atoi(argv[3])) ? 0 : 1;
    }
    if (argc == 3 && std::strcmp(argv[1], "serve") == 0)
        return Serve(argc, argv, QString::fromLocal8Bit(argv[2]));
    if (argc == 3 && std::strcmp(argv[1], "lockfile") == 0)
        LockFile(argv[2]);
    if ((argc == 5 || argc == 6) && std::strcmp(argv[1], "squat") == 0)
        Squat(argv[2], argv[3], std::strcmp(argv[4], "1") == 0, argc == 6 ? argv[5] : "");
    if (argc != 3)
        return 100;
    const QString name = QString::fromLocal8Bit(argv[2]);
    const char* mode = argv[1];

    if (std::strcmp(mode, "startup") == 0) {
        SystemStartupServices services(name);
        const bool exists = services.InstanceExists();
        const bool created = !exists && services.CreateInstanceMarker();
        std::printf("%d %d\n", exists ? 1 : 0, created ? 1 : 0);
        return 0;
    }

    SingleInstanceMarker marker;
    if (std::strcmp(mode, "nofds") == 0) {
        // Everything from the lowest free descriptor up is refused.
        // Only the soft limit drops, so that it can be restored for the leak
        // checker, which needs descriptors of its own at exit.
        const int probe = dup(0);
        close(probe);
        rlimit saved{};
        getrlimit(RLIMIT_NOFILE, &saved);
        const rlimit limit{static_cast<rlim_t>(probe), saved.rlim_max};
        setrlimit(RLIMIT_NOFILE, &limit);
        const auto state = marker.TryAcquire(name);
        const bool goOn = marker.Acquire(name);
        setrlimit(RLIMIT_NOFILE, &saved);
        return static_cast<int>(state) * 10 + (goOn ? 1 : 0);
    }
    const auto state = marker.TryAcquire(name);
    if (std::strcmp(mode, "hold") == 0) {
        std::printf("%d\n", static_cast<int>(state));
        std::fflush(stdout);
        for (;;)
            pause();
    }
    return static_cast<int>(state);
}
