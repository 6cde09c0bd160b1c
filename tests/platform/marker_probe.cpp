// A second copy of the program, as far as the single-instance marker goes:
// tests start it to see the marker from another process.
//   marker_probe try <name>      exit status = SingleInstanceMarker::State
//   marker_probe hold <name>     prints the state, then holds it until killed
//   marker_probe nofds <name>    tries with no file descriptor left
//   marker_probe startup <name>  prints InstanceExists and CreateInstanceMarker
#include "SingleInstance.h"
#include "StartupServices.h"

#include <cstdio>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

int main(int argc, char** argv)
{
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
        const int probe = dup(0);
        close(probe);
        const rlimit limit{static_cast<rlim_t>(probe), static_cast<rlim_t>(probe)};
        setrlimit(RLIMIT_NOFILE, &limit);
        const auto state = marker.TryAcquire(name);
        return static_cast<int>(state) * 10 + (marker.Acquire(name) ? 1 : 0);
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
