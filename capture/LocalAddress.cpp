/*
 * Resolves the host's own name to IPv4 addresses and returns the first in dotted decimal, or empty
 * on any failure.
 */
#include "Capture.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

std::string GetLocalAddress()
{
    char name[256] = {};
    // Passing 255 keeps the zeroed last byte, so the name stays terminated even if gethostname
    // truncates it.
    if (gethostname(name, 255) != 0)
        return {};

    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_DGRAM; // one entry per address, not one per socket type
    addrinfo* found = nullptr;
    if (getaddrinfo(name, nullptr, &hints, &found) != 0 || !found)
        return {};

    std::string text;
    char dotted[INET_ADDRSTRLEN] = {};
    const auto* sin = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    if (found->ai_family == AF_INET && inet_ntop(AF_INET, &sin->sin_addr, dotted, sizeof dotted))
        text = dotted;
    freeaddrinfo(found);
    return text;
}
