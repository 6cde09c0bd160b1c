/*
 * Puts the Winsock 2 raw-socket calls behind IRawSocketLayer: creating and binding a socket per IP
 * version, turning on receive-all, asking for notification by window message, and reading
 * datagrams. Handles travel as the interface's Socket type and are cast back to SOCKET in each
 * call. Cleanup runs only when startup succeeded.
 */
#include "WinsockLayer.h"

// Winsock first: the other socket headers build on it.
#include <winsock2.h>

#include <ws2tcpip.h>

#include <mstcpip.h>

#include <cstring>

CWinsockLayer::CWinsockLayer(HWND window, UINT message) : m_window(window), m_message(message)
{
    WSADATA data{};
    m_started = WSAStartup(MAKEWORD(2, 2), &data) == 0;
}

CWinsockLayer::~CWinsockLayer()
{
    if (m_started)
        WSACleanup();
}

IRawSocketLayer::Socket CWinsockLayer::Create(IpVersion version)
{
    const bool v4 = version == IpVersion::V4;
    // IPv4 raw sockets use IPPROTO_IP and IPv6 ones use IPPROTO_IPV6; a failed create comes back
    // as kNoSocket.
    const SOCKET s = WSASocketW(v4 ? AF_INET : AF_INET6, SOCK_RAW, v4 ? IPPROTO_IP : IPPROTO_IPV6,
                                nullptr, 0, WSA_FLAG_OVERLAPPED);
    return s == INVALID_SOCKET ? kNoSocket : Socket(s);
}

bool CWinsockLayer::Bind(Socket socket, const IpAddress& address)
{
    if (address.version == IpVersion::V4) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        // The first 4 address bytes (16 for IPv6) are copied as they stand, and the port is left
        // at zero.
        std::memcpy(&a.sin_addr, address.bytes.data(), 4);
        return bind(SOCKET(socket), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    std::memcpy(&a.sin6_addr, address.bytes.data(), 16);
    return bind(SOCKET(socket), reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

bool CWinsockLayer::ReceiveAll(Socket socket)
{
    // At IP level: this host's datagrams only, the card is not made promiscuous.
    DWORD mode = RCVALL_IPLEVEL;
    DWORD returned = 0;
    return WSAIoctl(SOCKET(socket), SIO_RCVALL, &mode, sizeof mode, nullptr, 0, &returned, nullptr,
                    nullptr) == 0;
}

bool CWinsockLayer::NotifyWhenReadable(Socket socket)
{
    return WSAAsyncSelect(SOCKET(socket), m_window, m_message, FD_READ) == 0;
}

int CWinsockLayer::Receive(Socket socket, uint8_t* buffer, uint32_t capacity, int* error)
{
    WSABUF buf{capacity, reinterpret_cast<char*>(buffer)};
    DWORD received = 0;
    DWORD flags = 0;
    // Returns the number of bytes read, or -1 with the Winsock error stored through error.
    if (WSARecv(SOCKET(socket), &buf, 1, &received, &flags, nullptr, nullptr) != 0) {
        *error = WSAGetLastError();
        return -1;
    }
    return int(received);
}

void CWinsockLayer::Close(Socket socket)
{
    closesocket(SOCKET(socket));
}
