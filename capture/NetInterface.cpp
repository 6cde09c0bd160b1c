#include "NetInterface.h"

#include <arpa/inet.h>

const NetInterface* ChooseInterface(const std::vector<NetInterface>& interfaces,
                                    const CaptureChoice& choice)
{
    if (!choice.strInterface.empty()) {
        for (const NetInterface& i : interfaces) {
            if (i.name == choice.strInterface)
                return i.up ? &i : nullptr;
        }
        return nullptr;
    }
    auto first = [&](auto holdsAddress) -> const NetInterface* {
        for (const NetInterface& i : interfaces) {
            if (i.up && !i.loopback && holdsAddress(i))
                return &i;
        }
        return nullptr;
    };
    const NetInterface* chosen = nullptr;
    if (choice.bIpv4)
        chosen = first([](const NetInterface& i) { return !i.ipv4.empty(); });
    if (!chosen && choice.bIpv6)
        chosen = first([](const NetInterface& i) { return i.ipv6; });
    return chosen;
}

std::string FirstIpv4Text(const NetInterface& netInterface)
{
    char text[INET_ADDRSTRLEN] = {};
    if (netInterface.ipv4.empty() ||
        !inet_ntop(AF_INET, &netInterface.ipv4.front(), text, sizeof text))
        return {};
    return text;
}
