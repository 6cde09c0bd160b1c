#pragma once

#include "MeterTypes.h"

#include <netinet/in.h>

#include <cstdint>
#include <functional>
#include <vector>

// Counters the kernel keeps for a capture socket since the last query.
struct CaptureStatistics
{
    uint64_t packets = 0; // seen by the socket, including those dropped
    uint64_t drops = 0;   // lost because the ring was full
};

// The operating-system side of the capture. One real implementation reads a
// packet socket; tests put fakes in its place.
class ICaptureBackend
{
public:
    using DeliverFn = std::function<void(const RecvDescriptor&, PacketDirection)>;

    virtual ~ICaptureBackend() = default;
    // Takes the socket made at start-up if there is one, else creates one now.
    virtual bool CreateSocket() = 0;
    // IPv4 addresses of the interfaces that are up and not loopback, in the
    // order the system lists them. False when the list cannot be read.
    virtual bool QueryAddressList(std::vector<in_addr>& out) = 0;
    // Ties the socket to the interface that holds this address.
    virtual bool Bind(in_addr address) = 0;
    // Makes the socket receive both directions of that interface (never in
    // promiscuous mode) and hold bursts until they are read.
    virtual bool EnableReceiveAll() = 0;
    virtual int Fd() const = 0;
    // Reads every datagram waiting now and hands each over with its length on
    // the wire and its direction. Returns 0, or the errno of a failed read.
    virtual int ReadWaiting(const DeliverFn& deliver) = 0;
    virtual void Close() = 0;
    // Kernel counters since the last call; false when there are none.
    virtual bool ReadStatistics(CaptureStatistics& /*out*/) { return false; }
};
