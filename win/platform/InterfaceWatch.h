#pragma once

#include <functional>

// Tells when an interface or an IP address comes, goes or changes
// (NotifyIpInterfaceChange, NotifyUnicastIpAddressChange). The system calls
// back on a thread of its own: onChange must only hand the news to the window
// thread (PostMessage), which then calls the capture's OnInterfacesChanged.
class CInterfaceWatch
{
public:
    explicit CInterfaceWatch(std::function<void()> onChange);
    ~CInterfaceWatch();
    CInterfaceWatch(const CInterfaceWatch&) = delete;
    CInterfaceWatch& operator=(const CInterfaceWatch&) = delete;

    // False when the system refused both notices; the capture then still
    // finds a new interface at its next reading.
    bool Active() const { return m_interfaceNotice || m_addressNotice; }

private:
    std::function<void()> m_onChange;
    void* m_interfaceNotice = nullptr;
    void* m_addressNotice = nullptr;
};
