#pragma once

#include "AppAttribution.h"
#include "CaptureListener.h"
#include "RawSocketLayer.h"

#include <memory>
#include <string>
#include <vector>

// Counts every datagram itself: the way with administrator rights. A raw
// IPv4 socket and a raw IPv6 socket, each bound to the watched interface's
// address in receive-all mode, tell the window when a datagram waits; each
// read hands one datagram, measured by the length rule every capture shares,
// to the listener with its direction and IP version.
class CRawCapture
{
public:
    CRawCapture(IRawSocketLayer& layer, ICaptureListener& listener);
    ~CRawCapture();
    CRawCapture(const CRawCapture&) = delete;
    CRawCapture& operator=(const CRawCapture&) = delete;

    // Opens a socket for the first address of each IP version among the
    // interface's addresses. Every failure is told to the listener with the
    // program's "Alert!" texts or, given failures, added there instead for
    // the caller to tell. True when at least one socket receives.
    bool Open(const std::vector<IpAddress>& interfaceAddresses,
              std::vector<std::string>* failures = nullptr);
    void Close();

    // The socket layer said a datagram waits on socket: reads one. A notice
    // for a socket that is not open (closed since) is ignored, and a read
    // that finds nothing waiting is no failure; any other failed read is
    // told as "WSARecv failed. Code <error>".
    void OnReadable(IRawSocketLayer::Socket socket);

    size_t OpenSockets() const { return m_sockets.size(); }
    // Each datagram counted also goes to the breakdown by application
    // (nullptr: none); it outlives the capture.
    void SetAttribution(CAppAttribution* attribution) { m_attribution = attribution; }

private:
    PacketDirection DirectionOf(const uint8_t* datagram, IpVersion version) const;

    IRawSocketLayer& m_layer;
    ICaptureListener& m_listener;
    std::vector<IRawSocketLayer::Socket> m_sockets;
    std::vector<IpAddress> m_local;
    CAppAttribution* m_attribution = nullptr;
    // One datagram at a time; any IP datagram's length fits a 16-bit field.
    std::unique_ptr<uint8_t[]> m_buffer;
};

// The largest datagram one read takes.
constexpr uint32_t kRawBufferBytes = 65535;
