#pragma once

#include "AppUsage.h"
#include "MeterTypes.h"
#include "NetInterface.h"

#include <cstdint>
#include <functional>
#include <vector>

// Counters the kernel keeps for a capture socket since the last query.
struct CaptureStatistics
{
    uint64_t packets = 0; // seen by the socket, including those dropped
    uint64_t drops = 0;   // lost because the ring was full
};

// Traffic of one direction and IP version handed over by one read: a single
// datagram, or the sum of every datagram counted since the last read.
struct TrafficAmount
{
    uint64_t bytes = 0;     // length on the wire
    uint64_t datagrams = 0; // packets as the kernel held them
};

// The operating-system side of the capture. One real implementation reads a
// packet socket; tests put fakes in its place.
class ICaptureBackend
{
public:
    using DeliverFn = std::function<void(const TrafficAmount&, PacketDirection, IpVersion)>;

    virtual ~ICaptureBackend() = default;
    // Takes the socket made at start-up if there is one, else creates one now.
    virtual bool CreateSocket() = 0;
    // The interfaces present now, in the system's order. False when the list
    // cannot be read.
    virtual bool QueryInterfaces(std::vector<NetInterface>& out) = 0;
    // Ties the socket to the interface with this index; 0 detaches it, so that
    // it receives no frame of any interface. Needs no privilege, so it can be
    // done at any time.
    virtual bool Bind(int ifindex) = 0;
    // Makes the socket receive both directions of its interface (never in
    // promiscuous mode) and hold bursts until they are read.
    virtual bool EnableReceiveAll() = 0;
    virtual int Fd() const = 0;
    // Readable when an interface or an address changed, or -1 when nobody
    // tells; DrainChanges empties it.
    virtual int ChangeFd() const = 0;
    virtual void DrainChanges() = 0;
    // Hands over what was counted since the last read: each datagram waiting
    // now, or the totals counted in the kernel, with its direction and IP
    // version. Returns 0, or the errno of a failed read.
    virtual int ReadWaiting(const DeliverFn& deliver) = 0;
    // The traffic the backend could tie to applications since the last call,
    // by application, all of it within what ReadWaiting() delivered. A
    // backend that cannot tell applications apart names nothing: what it
    // delivers is then the rest's (kOtherApplication).
    virtual std::map<std::string, AppTraffic> TakeNamedTraffic() { return {}; }
    virtual void Close() = 0;
    // Kernel counters since the last call; false when there are none.
    virtual bool ReadStatistics(CaptureStatistics& /*out*/) { return false; }
};
