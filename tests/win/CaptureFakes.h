#pragma once

// Fakes of the system under the Windows captures: an interface table whose
// counters the test moves by hand, and a raw-socket layer (wine refuses
// receive-all) whose steps can be made to fail.
#include "InterfaceTable.h"
#include "RawSocketLayer.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

// Interfaces whose counters the test moves by hand.
class FakeInterfaceTable : public IInterfaceTable
{
public:
    std::vector<WinInterface> List() override
    {
        std::vector<WinInterface> list;
        for (const uint64_t luid : order) {
            WinInterface w = interfaces.at(luid);
            w.present = !unreadable.count(luid);
            w.counters = Counters(luid);
            list.push_back(w);
        }
        return list;
    }
    std::optional<InterfaceCounters> Read(uint64_t luid) override
    {
        if (unreadable.count(luid))
            return std::nullopt;
        for (const uint64_t l : order)
            if (l == luid)
                return Counters(luid);
        return std::nullopt;
    }
    InterfaceCounters Counters(uint64_t luid)
    {
        InterfaceCounters c = counters[luid];
        c.identity = identities[luid];
        return c;
    }

    void Add(uint64_t luid, const std::string& name, uint32_t linkHeader = 14, bool ipv4 = true,
             std::vector<IpAddress> addresses = {})
    {
        WinInterface w;
        w.luid = luid;
        w.facts = {name, true, false, ipv4, !ipv4};
        w.linkHeaderBytes = linkHeader;
        w.addresses = std::move(addresses);
        interfaces[luid] = w;
        identities[luid].index = uint32_t(luid);
        order.push_back(luid);
    }
    void Remove(uint64_t luid) { std::erase(order, luid); }
    // The link made anew under the same LUID (as wine does when the new link
    // has the old one's index): another link-layer address, counters from zero.
    void Recreate(uint64_t luid)
    {
        counters[luid] = {};
        ++identities[luid].address[5];
        identities[luid].addressLength = 6;
    }
    // Traffic of packets of one size in one direction, as the counters see it
    // with the link header on.
    void Pass(uint64_t luid, bool in, uint64_t packets, uint64_t ipBytesEach)
    {
        InterfaceCounters& c = counters[luid];
        const uint64_t octets = packets * (ipBytesEach + interfaces.at(luid).linkHeaderBytes);
        (in ? c.inOctets : c.outOctets) += octets;
        (in ? c.inPackets : c.outPackets) += packets;
    }

    std::map<uint64_t, WinInterface> interfaces;
    std::map<uint64_t, InterfaceCounters> counters;
    std::vector<uint64_t> order;
    std::set<uint64_t> unreadable; // listed, but their counters cannot be read
    std::map<uint64_t, LinkIdentity> identities;
};

// Sockets that open (or fail at the step the test names) and hand out the
// datagrams the test queues.
class FakeSocketLayer : public IRawSocketLayer
{
public:
    Socket Create(IpVersion version) override
    {
        calls.push_back(version == IpVersion::V4 ? "create4" : "create6");
        return failCreate ? kNoSocket : Socket(version == IpVersion::V4 ? 40 : 60);
    }
    bool Bind(Socket, const IpAddress&) override { return !failBind; }
    bool ReceiveAll(Socket) override { return !failReceiveAll; }
    bool NotifyWhenReadable(Socket) override { return !failNotify; }
    int Receive(Socket s, uint8_t* buffer, uint32_t capacity, int* error) override
    {
        calls.push_back("receive" + std::to_string(s));
        if (failReceive != 0) {
            *error = failReceive;
            return -1;
        }
        if (waiting.empty()) {
            *error = kWouldBlock;
            return -1;
        }
        const std::vector<uint8_t> d = waiting.front();
        waiting.pop_front();
        const size_t n = std::min<size_t>(d.size(), capacity);
        std::memcpy(buffer, d.data(), n);
        return int(n);
    }
    void Close(Socket s) override { calls.push_back("close" + std::to_string(s)); }

    bool failCreate = false, failBind = false, failReceiveAll = false, failNotify = false;
    int failReceive = 0; // the error every read fails with; 0: none
    std::deque<std::vector<uint8_t>> waiting;
    std::vector<std::string> calls;
};

inline IpAddress V4(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    IpAddress ip;
    ip.bytes[0] = a, ip.bytes[1] = b, ip.bytes[2] = c, ip.bytes[3] = d;
    return ip;
}

inline IpAddress V6(uint8_t last)
{
    IpAddress ip;
    ip.version = IpVersion::V6;
    ip.bytes[0] = 0x20, ip.bytes[1] = 0x01, ip.bytes[2] = 0x0d, ip.bytes[3] = 0xb8;
    ip.bytes[15] = last;
    return ip;
}

// An IPv4 datagram of total length total (plus padding bytes after it).
inline std::vector<uint8_t> Ipv4(uint16_t total, const IpAddress& from, const IpAddress& to,
                                 size_t padding = 0)
{
    std::vector<uint8_t> d(total + padding);
    d[0] = 0x45;
    d[2] = uint8_t(total >> 8), d[3] = uint8_t(total);
    d[9] = 17;
    std::memcpy(&d[12], from.bytes.data(), 4);
    std::memcpy(&d[16], to.bytes.data(), 4);
    return d;
}
