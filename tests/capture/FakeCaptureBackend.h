#pragma once

#include "CaptureBackend.h"

#include <arpa/inet.h>

#include <deque>
#include <string>
#include <vector>

// A backend whose every step can be made to fail, that logs the calls it gets
// and plays back scripted reads: each read delivers a batch, then returns its error.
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
    bool QueryAddressList(std::vector<in_addr>& out) override
    {
        log.push_back("query");
        out = addresses;
        return queryOk;
    }
    bool Bind(in_addr address) override
    {
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &address, text, sizeof text);
        log.push_back(std::string("bind ") + text);
        return bindOk;
    }
    bool EnableReceiveAll() override
    {
        log.push_back("receive-all");
        return receiveAllOk;
    }
    int Fd() const override { return 42; }
    int ReadWaiting(const DeliverFn& deliver) override
    {
        log.push_back("read");
        if (reads.empty())
            return 0;
        const Read read = reads.front();
        reads.pop_front();
        for (const auto& [len, direction] : read.datagrams) {
            RecvDescriptor d;
            d.len = len;
            deliver(d, direction);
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

    bool createOk = true;
    bool queryOk = true;
    bool bindOk = true;
    bool receiveAllOk = true;
    std::vector<in_addr> addresses{Address("10.0.0.1"), Address("192.168.5.7")};
    std::deque<Read> reads;
    std::vector<std::string> log;
};
