#pragma once

#include "CaptureAlerts.h"
#include "CaptureBackend.h"

#include <memory>
#include <string>

// The capture of one interface: the opening steps in their fixed order, each
// with its own message, the read that hands over what is waiting, and the
// interface that follows the user's choice as interfaces come and go.
class CCapture
{
public:
    // Shows one of the capture's alerts, its code and its text; ownedByMeterWindow
    // is false only for the box that has no owner window.
    using AlertFn =
        std::function<void(CaptureAlert alert, const std::string& text, bool ownedByMeterWindow)>;

    // What a registered descriptor carries: datagrams (OnSocketRead) or news of
    // changed interfaces (OnInterfacesChanged).
    enum class Watch
    {
        Datagrams,
        Interfaces,
    };
    // Arranges for the matching call while fd is readable; false when it could not.
    using RegisterFn = std::function<bool(int fd, Watch what)>;

    CCapture(std::unique_ptr<ICaptureBackend> backend, AlertFn alert);
    ~CCapture();

    CCapture(const CCapture&) = delete;
    CCapture& operator=(const CCapture&) = delete;

    // Opens the capture on the interface the choice names. Returns 0 when it
    // is open on an interface (also when only the datagram registration
    // failed) and -1 otherwise. With no interface to use yet it says so once
    // and waits: the first one that appears is bound without a message.
    int OpenCapture(const CaptureChoice& choice, const RegisterFn& registerFn);

    // Handles one notification: reads everything waiting and delivers each
    // datagram. Safe to re-enter from inside the alert of a failed read.
    void OnSocketRead(const ICaptureBackend::DeliverFn& deliver);

    // Reads the interface list again and moves to the interface the choice
    // names now, or waits when there is none.
    void OnInterfacesChanged();
    void SetChoice(const CaptureChoice& choice);

    // Names of the interfaces present now, loopback left out.
    std::vector<std::string> InterfaceNames();

    void Close();
    bool IsOpen() const { return m_bOpen; }
    // The interface being watched (0 and empty while waiting).
    int BoundIndex() const { return m_boundIndex; }
    const std::string& BoundName() const { return m_boundName; }
    // The watched interface's first IPv4 address, dotted decimal, or empty.
    const std::string& LocalAddress() const { return m_localAddress; }
    ICaptureBackend& Backend() { return *m_backend; }

private:
    void Alert(CaptureAlert alert, bool ownedByMeterWindow, int error = 0);
    void Follow(const NetInterface* target, const std::vector<NetInterface>& interfaces);
    void Remember(const NetInterface& bound);
    // Counts nothing until an interface is chosen again.
    void Detach();

    std::unique_ptr<ICaptureBackend> m_backend;
    AlertFn m_alert;
    CaptureChoice m_choice;
    bool m_bOpen = false;
    bool m_bDiscarding = false; // detaching failed: reads are dropped
    int m_boundIndex = 0;
    std::string m_boundName;
    std::string m_localAddress;
};

// The real capture: a packet socket with a memory-mapped receive ring.
std::unique_ptr<ICaptureBackend> MakeLinuxCaptureBackend();
