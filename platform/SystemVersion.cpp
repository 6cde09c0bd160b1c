/*
 * Gets the kernel's major version by handing the release text from uname to ParseKernelMajor,
 * which reads its leading decimal number.
 */
#include "SystemVersion.h"

#include <cerrno>
#include <cstdlib>
#include <limits>
#include <sys/utsname.h>

bool ParseKernelMajor(const char* release, unsigned& major)
{
    // strtoul would skip spaces and take a sign, so a digit must come first. For "6.1.0", parsing
    // stops at the '.' and gives 6.
    if (!release || *release < '0' || *release > '9')
        return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long value = std::strtoul(release, &end, 10);
    // unsigned long can be wider than unsigned.
    if (errno == ERANGE || value > std::numeric_limits<unsigned>::max())
        return false;
    major = static_cast<unsigned>(value);
    return true;
}

bool QueryKernelMajor(unsigned& major)
{
    utsname info{};
    if (uname(&info) != 0)
        return false;
    return ParseKernelMajor(info.release, major);
}
