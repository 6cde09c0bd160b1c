#include "RawCapture.h"

#include "WireLength.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

namespace {

constexpr uint32_t kIpv6HeaderBytes = 40;

} // namespace

CRawCapture::CRawCapture(IRawSocketLayer& layer, ICaptureListener& listener)
    : m_layer(layer), m_listener(listener), m_buffer(new uint8_t[kRawBufferBytes])
{
}

CRawCapture::~CRawCapture()
{
    Close();
}

void CRawCapture::Close()
{
    for (const IRawSocketLayer::Socket s : m_sockets)
        m_layer.Close(s);
    m_sockets.clear();
}

bool CRawCapture::Open(const std::vector<IpAddress>& interfaceAddresses,
                       std::vector<std::string>* failures)
{
    Close();
    const auto fail = [this, failures](const std::string& text) {
        if (failures)
            failures->push_back(text);
        else
            m_listener.OnAlert(text);
    };
    m_local = interfaceAddresses;
    for (const IpVersion version : {IpVersion::V4, IpVersion::V6}) {
        const auto address = std::find_if(interfaceAddresses.begin(), interfaceAddresses.end(),
                                          [&](const IpAddress& a) { return a.version == version; });
        if (address == interfaceAddresses.end())
            continue;
        const IRawSocketLayer::Socket s = m_layer.Create(version);
        if (s == IRawSocketLayer::kNoSocket) {
            fail(CaptureAlertText(version == IpVersion::V4 ? CaptureAlert::NoSocket
                                                           : CaptureAlert::NoSocketV6));
            continue;
        }
        std::optional<CaptureAlert> failure;
        if (!m_layer.Bind(s, *address))
            failure = CaptureAlert::BindFailed;
        else if (!m_layer.ReceiveAll(s))
            failure = CaptureAlert::ReceiveAllFailed;
        if (failure) {
            fail(CaptureAlertText(*failure));
            m_layer.Close(s);
            continue;
        }
        // Open but never told of a datagram: nothing is counted, as the
        // message says.
        if (!m_layer.NotifyWhenReadable(s))
            fail(CaptureAlertText(CaptureAlert::NotifyFailed));
        m_sockets.push_back(s);
    }
    if (m_sockets.empty() && interfaceAddresses.empty())
        fail(CaptureAlertText(CaptureAlert::NoAdapter));
    return !m_sockets.empty();
}

void CRawCapture::OnReadable(IRawSocketLayer::Socket socket)
{
    // Notices already queued when a socket was closed still arrive; its
    // handle may even belong to another socket by then. Only open ones are read.
    if (std::find(m_sockets.begin(), m_sockets.end(), socket) == m_sockets.end())
        return;
    int error = 0;
    const int received = m_layer.Receive(socket, m_buffer.get(), kRawBufferBytes, &error);
    if (received < 0) {
        // Nothing waiting after all is no failure: there is just nothing to count.
        if (error != IRawSocketLayer::kWouldBlock)
            m_listener.OnAlert(CaptureAlertText(CaptureAlert::ReadFailed, error));
        return;
    }
    const uint32_t n = uint32_t(received);
    if (n == 0)
        return;
    // The shared rule measures it; a datagram whose header it cannot read
    // counts with the length received.
    const CapturedDatagram datagram{m_buffer.get(), n, n, {}};
    const IpVersion version = IpVersionOf(datagram);
    const bool headerRead = n >= (version == IpVersion::V4 ? 20u : kIpv6HeaderBytes);
    const PacketDirection direction =
        headerRead ? DirectionOf(m_buffer.get(), version) : PacketDirection::Incoming;
    const uint32_t length = WireLength(datagram);
    m_listener.OnDatagram(length, direction, version);
    if (m_attribution)
        m_attribution->OnDatagram(m_buffer.get(), n, length, direction, version);
}

// Receive-all at IP level hands only this host's datagrams: what it did not
// send, it received.
PacketDirection CRawCapture::DirectionOf(const uint8_t* d, IpVersion version) const
{
    const IpAddress source = AddressAt(d + (version == IpVersion::V4 ? 12 : 8), version);
    const bool sentHere = std::find(m_local.begin(), m_local.end(), source) != m_local.end();
    return sentHere ? PacketDirection::Outgoing : PacketDirection::Incoming;
}
