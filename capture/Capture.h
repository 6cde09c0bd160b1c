#pragma once

#include "CaptureBackend.h"

#include <memory>
#include <string>

// The capture of one interface: the opening steps in their fixed order, each
// with its own message, and the read that hands over what is waiting.
class CCapture
{
public:
    // Shows one of the capture's messages; ownedByMeterWindow is false only for
    // the box that has no owner window.
    using AlertFn = std::function<void(const std::string& text, bool ownedByMeterWindow)>;

    CCapture(std::unique_ptr<ICaptureBackend> backend, AlertFn alert);
    ~CCapture();

    CCapture(const CCapture&) = delete;
    CCapture& operator=(const CCapture&) = delete;

    // Opens the capture on the interface at index. Returns 0 when it is open
    // (also when only registerNotifications failed) and -1 when it failed.
    // registerNotifications(fd) arranges for OnSocketRead to be called while
    // data waits on fd and returns false when it could not.
    int OpenCapture(int index, const std::function<bool(int fd)>& registerNotifications);

    // Handles one notification: reads everything waiting and delivers each
    // datagram. Safe to re-enter from inside the alert of a failed read.
    void OnSocketRead(const ICaptureBackend::DeliverFn& deliver);

    void Close();
    bool IsOpen() const { return m_bOpen; }
    ICaptureBackend& Backend() { return *m_backend; }

private:
    std::unique_ptr<ICaptureBackend> m_backend;
    AlertFn m_alert;
    bool m_bOpen = false;
};

// Looks up the address of the interface the user means by its index.
class CAdapterQuery
{
public:
    virtual ~CAdapterQuery() = default;
    // Writes the IPv4 address of interface index into address and returns 0;
    // returns -1 when the list cannot be read or index is out of range.
    int GetAdapterAddress(ICaptureBackend& backend, in_addr& address, int index,
                          const CCapture::AlertFn& alert);
};

// The host's first IPv4 address by its name, dotted decimal; empty on any failure.
std::string GetLocalAddress();

// The real capture: a packet socket with a memory-mapped receive ring.
std::unique_ptr<ICaptureBackend> MakeLinuxCaptureBackend();
