#pragma once

#include "AppAttribution.h"
#include "CaptureListener.h"
#include "CapturePort.h"
#include "EventLog.h"
#include "KeptUsageFile.h"
#include "MeterController.h"
#include "WinCapture.h"
#include "WinMeterPorts.h"
#include "WinsockLayer.h"

#include <windows.h>

#include <memory>

// The socket layer's notice that a datagram waits (wParam: the socket).
constexpr UINT WM_SOCKETREAD = WM_USER + 12;

// The meter as the Windows program runs it: the controller over the files
// (CKeptFiles, CKeptUsageFile), the clock, and the capture (raw sockets
// with administrator rights when the system lets them receive everything, the
// interface counters otherwise), which this session adapts to the
// controller's capture port. The capture's news go to the log. A hidden
// window of the session's own receives the socket notices, the interface
// changes and the model's wake timer. The strip window is attached to the
// controller and owns none of this.
class CMeterSession : public ICaptureListener, public ICapturePort
{
public:
    CMeterSession(HWND messageWindow, UINT_PTR wakeTimerId, const CEventLog& log, CKeptFiles store);

    CMeterController& Controller() { return m_controller; }
    CMeterModel& Model() { return m_controller.Model(); }

    // The wake timer fired.
    void Wake();
    // The system said interfaces or addresses changed.
    void OnInterfacesChanged();
    // A datagram waits on a raw socket.
    void OnSocketRead(WPARAM socket);

    CaptureMethod Method() const { return m_capture.Method(); }

    // ICapturePort
    bool Open(const CaptureChoice& choice) override;
    void Collect(CMeterModel& model) override;
    void SetChoice(const CaptureChoice& choice) override;
    void Close() override {}
    std::vector<std::string> InterfaceNames() override;
    std::string BoundName() const override { return {}; }
    CaptureNotes Notes() const override;

    // ICaptureListener
    void OnTraffic(uint64_t bytes, uint64_t datagrams, PacketDirection direction) override;
    void OnDatagram(uint32_t length, PacketDirection direction, IpVersion version) override;
    void OnInterfaceChanged(const std::string& name) override;
    void OnAlert(const std::string& text) override;

private:
    std::vector<ClosedPeriod> ReadHistory() const;

    HWND m_window;
    const CEventLog& m_log;
    CKeptFiles m_store;
    CKeptUsageFile m_usageStore; // outlives the model, which writes to it
    CKeptUsageFile m_appUsageStore;
    CSystemConnectionTables m_connections;
    CWinAppUsage m_appUsage{m_connections, m_appUsageStore};
    CWinMeterClock m_clock;
    CWindowWakeTimer m_wakeTimer;
    CSystemInterfaceTable m_table;
    const bool m_elevated;
    std::unique_ptr<CWinsockLayer> m_sockets; // with administrator rights only
    CWinCapture m_capture;
    std::string m_interface; // the interface the capture was started on
    CMeterController m_controller;
};
