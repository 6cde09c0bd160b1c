/*
 * Registers two system change notices, one for interfaces and one for unicast addresses of either
 * IP version, and both lead to the same stored onChange through callbacks that cast the context
 * back to it. A handle is kept only when its registration succeeds, and the destructor cancels
 * whichever ones exist.
 */
#include "InterfaceWatch.h"

// Winsock first: the IP helper headers build on it.
#include <winsock2.h>

#include <ws2ipdef.h>

#include <iphlpapi.h>

#include <netioapi.h>

namespace {

void WINAPI OnInterface(void* context, MIB_IPINTERFACE_ROW*, MIB_NOTIFICATION_TYPE)
{
    (*static_cast<std::function<void()>*>(context))();
}

void WINAPI OnAddress(void* context, MIB_UNICASTIPADDRESS_ROW*, MIB_NOTIFICATION_TYPE)
{
    (*static_cast<std::function<void()>*>(context))();
}

} // namespace

CInterfaceWatch::CInterfaceWatch(std::function<void()> onChange) : m_onChange(std::move(onChange))
{
    HANDLE handle = nullptr;
    // FALSE asks for no call at registration itself; the context is the address of m_onChange, so
    // it must stay in place while a notice can still arrive.
    if (NotifyIpInterfaceChange(AF_UNSPEC, OnInterface, &m_onChange, FALSE, &handle) == NO_ERROR)
        m_interfaceNotice = handle;
    handle = nullptr;
    if (NotifyUnicastIpAddressChange(AF_UNSPEC, OnAddress, &m_onChange, FALSE, &handle) == NO_ERROR)
        m_addressNotice = handle;
}

CInterfaceWatch::~CInterfaceWatch()
{
    // Returns only when no callback runs any more.
    if (m_interfaceNotice)
        CancelMibChangeNotify2(m_interfaceNotice);
    if (m_addressNotice)
        CancelMibChangeNotify2(m_addressNotice);
}
