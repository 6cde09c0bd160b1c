/*
 * Picks the interface to watch: the one named exactly, else the first suitable one in list order,
 * IPv4 before IPv6.
 */
#include "InterfaceRule.h"

std::optional<size_t> ChooseInterfacePosition(const std::vector<InterfaceFacts>& interfaces,
                                              const CaptureChoice& choice)
{
    if (!choice.strInterface.empty()) {
        for (size_t i = 0; i < interfaces.size(); ++i) {
            // A named interface that is present but down gives nothing, with no fallback to the
            // automatic choice.
            if (interfaces[i].name == choice.strInterface)
                return interfaces[i].up ? std::optional<size_t>(i) : std::nullopt;
        }
        return std::nullopt;
    }
    // The member pointer picks which address flag qualifies, so one scan serves both versions.
    auto first = [&](bool InterfaceFacts::*holdsAddress) -> std::optional<size_t> {
        for (size_t i = 0; i < interfaces.size(); ++i) {
            const InterfaceFacts& f = interfaces[i];
            if (f.up && !f.loopback && f.*holdsAddress)
                return i;
        }
        return std::nullopt;
    };
    std::optional<size_t> chosen;
    if (choice.bIpv4)
        chosen = first(&InterfaceFacts::ipv4);
    if (!chosen && choice.bIpv6)
        chosen = first(&InterfaceFacts::ipv6);
    return chosen;
}
