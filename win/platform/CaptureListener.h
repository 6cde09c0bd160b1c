#pragma once

#include "CaptureAlerts.h"
#include "MeterTypes.h"

#include <cstdint>
#include <string>

// What a Windows capture tells the program: traffic as it is counted, which
// interface it watches and the messages for the user. Called on the thread
// that drives the capture (the window's).
class ICaptureListener
{
public:
    virtual ~ICaptureListener() = default;
    // IP bytes of a number of datagrams in one direction. The interface
    // counters cannot tell IPv4 from IPv6, so version is nothing there.
    virtual void OnTraffic(uint64_t bytes, uint64_t datagrams, PacketDirection direction) = 0;
    virtual void OnDatagram(uint32_t length, PacketDirection direction, IpVersion version) = 0;
    // The interface watched from now on (its name), or empty while none is.
    virtual void OnInterfaceChanged(const std::string& name) = 0;
    // A message for a box with the caption "Alert!" (and the log): one of the
    // capture's alert texts (CaptureAlertText).
    virtual void OnAlert(const std::string& text) = 0;
};
