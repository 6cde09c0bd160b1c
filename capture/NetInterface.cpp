/*
 * Adapts the kernel's interface list to the interface-choice rule, and formats an interface's
 * first IPv4 address.
 */
#include "NetInterface.h"

#include "InterfaceRule.h"

#include <arpa/inet.h>

const NetInterface* ChooseInterface(const std::vector<NetInterface>& interfaces,
                                    const CaptureChoice& choice)
{
    std::vector<InterfaceFacts> facts;
    facts.reserve(interfaces.size());
    // facts keeps the order of interfaces, so the position the rule returns indexes interfaces
    // directly.
    for (const NetInterface& i : interfaces)
        facts.push_back({i.name, i.up, i.loopback, !i.ipv4.empty(), i.ipv6});
    const std::optional<size_t> chosen = ChooseInterfacePosition(facts, choice);
    return chosen ? &interfaces[*chosen] : nullptr;
}

std::string FirstIpv4Text(const NetInterface& netInterface)
{
    char text[INET_ADDRSTRLEN] = {};
    if (netInterface.ipv4.empty() ||
        !inet_ntop(AF_INET, &netInterface.ipv4.front(), text, sizeof text))
        return {};
    return text;
}
