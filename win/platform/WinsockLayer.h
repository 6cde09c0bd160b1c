#pragma once

#include "RawSocketLayer.h"

#include <windows.h>

// The raw-socket calls on Winsock 2. A waiting datagram is told to window as
// message (WSAAsyncSelect, FD_READ) with the socket in wParam.
class CWinsockLayer : public IRawSocketLayer
{
public:
    CWinsockLayer(HWND window, UINT message);
    ~CWinsockLayer() override;
    CWinsockLayer(const CWinsockLayer&) = delete;
    CWinsockLayer& operator=(const CWinsockLayer&) = delete;

    // False when Winsock 2.2 could not be started.
    bool Started() const { return m_started; }

    Socket Create(IpVersion version) override;
    bool Bind(Socket socket, const IpAddress& address) override;
    bool ReceiveAll(Socket socket) override;
    bool NotifyWhenReadable(Socket socket) override;
    int Receive(Socket socket, uint8_t* buffer, uint32_t capacity, int* error) override;
    void Close(Socket socket) override;

private:
    HWND m_window;
    UINT m_message;
    bool m_started = false;
};
