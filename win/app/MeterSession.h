#pragma once

#include "CaptureListener.h"
#include "CounterCapture.h"
#include "EventLog.h"
#include "MeterRecord.h"
#include "RawCapture.h"
#include "StateFiles.h"
#include "WinsockLayer.h"

#include <windows.h>

#include <memory>

// The socket layer's notice that a datagram waits (wParam: the socket).
constexpr UINT WM_SOCKETREAD = WM_USER + 12;

// How the traffic is counted.
enum class CaptureMethod
{
    InterfaceCounters, // the interface's own counters: without administrator rights
    RawSockets,        // every datagram through raw sockets: with them
};

// The measurement as the Windows program runs it: the model's record fed by
// the capture (raw sockets with administrator rights when the system lets
// them receive everything, the interface counters otherwise), the kept state read at start and
// written back whenever it changes and at the end, and the capture's news in the log. A front end
// holds one and calls Tick from its update timer; it is the record's host for the timer and the
// redraw through the window it gives.
class CMeterSession : public ICaptureListener, public IMeterHost
{
public:
    CMeterSession(HWND window, UINT_PTR timerId, const CEventLog& log, CStateFiles files);

    // Reads the kept state and opens the capture on the user's interface.
    void Start();
    // Counts what the capture saw and keeps the state if it changed.
    void Tick();
    // Keeps the state now (end of the session, exit).
    void Save();
    // The system said interfaces or addresses changed.
    void OnInterfacesChanged();
    // A datagram waits on a raw socket.
    void OnSocketRead(WPARAM socket);

    CaptureMethod Method() const
    {
        return m_raw ? CaptureMethod::RawSockets : CaptureMethod::InterfaceCounters;
    }

    CMeterRecord& Record() { return m_record; }

    // ICaptureListener
    void OnTraffic(uint64_t bytes, PacketDirection direction) override;
    void OnDatagram(uint32_t length, PacketDirection direction, IpVersion version) override;
    void OnInterfaceChanged(const std::string& name) override;
    void OnAlert(const std::string& text) override;

    // IMeterHost
    void SetUpdateTimer(int periodMs) override;
    void KillUpdateTimer() override;
    void RedrawNow() override {}
    void CollectTraffic() override;

private:
    bool OpenRawSockets();

    HWND m_window;
    UINT_PTR m_timerId;
    const CEventLog& m_log;
    CStateFiles m_files;
    CMeterRecord m_record{this};
    CSystemInterfaceTable m_table;
    CCounterCapture m_capture{m_table, *this};
    std::unique_ptr<CWinsockLayer> m_sockets;
    std::unique_ptr<CRawCapture> m_raw; // set while the raw sockets count
    std::vector<IpAddress> m_rawAddresses;
    MeterState m_saved;
    bool m_saveFailed = false;
};
