/*
 * Gives capture tests a backend that touches no system. Each override appends a short word to log,
 * so a test can compare the exact order of calls such as create, query, bind 2, receive-all, read,
 * close. The outcome of each step is read from the public ...Ok flags at call time, so a test can
 * set them before the code under test runs. Reads are taken from the reads queue one per
 * ReadWaiting call.
 */
#pragma once

#include "CaptureBackend.h"

#include <arpa/inet.h>

#include <deque>
#include <string>
#include <vector>

// A backend whose every step can be made to fail, that logs the calls it gets,
// lists the interfaces a test sets up and plays back scripted reads: each read
// delivers a batch, then returns its error.
class FakeCaptureBackend : public ICaptureBackend
{
public:
    struct Read
    {
        std::vector<std::pair<uint32_t, PacketDirection>> datagrams;
        int error = 0;
    };

    bool CreateSocket() override
    {
        log.push_back("create");
        return createOk;
    }
    bool QueryInterfaces(std::vector<NetInterface>& out) override
    {
        log.push_back("query");
        out = interfaces;
        return queryOk;
    }
    bool Bind(int ifindex) override
    {
        log.push_back("bind " + std::to_string(ifindex));
        return bindOk;
    }
    bool EnableReceiveAll() override
    {
        log.push_back("receive-all");
        return receiveAllOk;
    }
    int Fd() const override { return 42; }
    int ChangeFd() const override { return 43; }
    void DrainChanges() override { log.push_back("drain"); }
    // Takes the front scripted Read and delivers each datagram as one IPv4 datagram of len bytes,
    // then returns that Read's error. For example, {{100, incoming}, {60, outgoing}} with error 5
    // gives two deliveries and returns 5. An empty queue delivers nothing and returns 0.
    int ReadWaiting(const DeliverFn& deliver) override
    {
        log.push_back("read");
        if (reads.empty())
            return 0;
        // Taken by value because pop_front destroys the front element, which the loop below still
        // reads.
        const Read read = reads.front();
        reads.pop_front();
        for (const auto& [len, direction] : read.datagrams) {
            deliver(TrafficAmount{len, 1}, direction, IpVersion::V4);
        }
        return read.error;
    }
    void Close() override { log.push_back("close"); }

    static in_addr Address(const char* text)
    {
        in_addr a{};
        inet_pton(AF_INET, text, &a);
        return a;
    }
    static NetInterface Interface(int index, const char* name, const char* ipv4 = nullptr,
                                  bool up = true)
    {
        NetInterface i;
        i.index = index;
        i.name = name;
        i.up = up;
        // Only an interface named exactly "lo" counts as loopback.
        i.loopback = std::string(name) == "lo";
        if (ipv4)
            i.ipv4.push_back(Address(ipv4));
        return i;
    }

    bool createOk = true;
    bool queryOk = true;
    bool bindOk = true;
    bool receiveAllOk = true;
    // The default list is loopback plus two addressed interfaces with indexes 1 to 3, and
    // QueryInterfaces copies it out unchanged.
    std::vector<NetInterface> interfaces{Interface(1, "lo", "127.0.0.1"),
                                         Interface(2, "eth0", "10.0.0.1"),
                                         Interface(3, "wlan0", "192.168.5.7")};
    std::deque<Read> reads;
    std::vector<std::string> log;
};
