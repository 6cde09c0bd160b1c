// Runs one piece of the capture in a process of its own, so the privilege
// tests can start it without capabilities or in another namespace.
//
//   drop           take the early socket, drop privileges, print the process's capability sets
//   open           the same, then open the capture on the automatic choice; print every
//                  alert and the result

#include "Capture.h"
#include "Privilege.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

void PrintStatusLines()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("Cap", 0) == 0 || line.rfind("NoNewPrivs", 0) == 0)
            std::printf("%s\n", line.c_str());
    }
}

} // namespace

int main(int argc, char* argv[])
{
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode != "drop" && mode != "open")
        return 2;

    AcquireCaptureSocketEarly();
    DropAllPrivileges();
    if (mode == "drop") {
        PrintStatusLines();
        return 0;
    }
    CCapture capture(MakeLinuxCaptureBackend(), [](const std::string& text, bool owned) {
        std::printf("alert %s %s\n", owned ? "owned" : "unowned", text.c_str());
    });
    const int result =
        capture.OpenCapture(CaptureChoice{}, [](int, CCapture::Watch) { return true; });
    std::printf("result %d\n", result);
    return 0;
}
