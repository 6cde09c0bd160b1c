#pragma once

#include "IpAddress.h"

#include <cstdint>

// The socket calls of the raw-socket capture. The real one is Winsock
// (CWinsockLayer); tests give a fake one, since wine refuses receive-all.
class IRawSocketLayer
{
public:
    using Socket = uintptr_t;
    static constexpr Socket kNoSocket = ~Socket(0);
    // WSAEWOULDBLOCK: a read found nothing waiting. Not a failure: a notice
    // can come after its datagram was read, or for a socket closed since.
    static constexpr int kWouldBlock = 10035;

    virtual ~IRawSocketLayer() = default;
    // A raw socket of that IP version, or kNoSocket.
    virtual Socket Create(IpVersion version) = 0;
    virtual bool Bind(Socket socket, const IpAddress& address) = 0;
    // Every datagram to and from this host at the bound address (SIO_RCVALL
    // at IP level: not promiscuous).
    virtual bool ReceiveAll(Socket socket) = 0;
    // A message to the window whenever a datagram waits.
    virtual bool NotifyWhenReadable(Socket socket) = 0;
    // One waiting datagram into buffer: its length, or -1 with the error
    // number in *error (kWouldBlock when nothing waits after all).
    virtual int Receive(Socket socket, uint8_t* buffer, uint32_t capacity, int* error) = 0;
    virtual void Close(Socket socket) = 0;
};
