#pragma once

#include "AppAttribution.h"
#include "CaptureListener.h"
#include "EventLog.h"
#include "KeptUsageFile.h"
#include "MeterModel.h"
#include "StripListener.h"
#include "WinCapture.h"
#include "WinMeterPorts.h"
#include "WinsockLayer.h"

#include <windows.h>

#include <memory>

// The socket layer's notice that a datagram waits (wParam: the socket).
constexpr UINT WM_SOCKETREAD = WM_USER + 12;

// The measurement as the Windows program runs it: the meter model fed by
// the capture (raw sockets with administrator rights when the system lets
// them receive everything, the interface counters otherwise), its files kept
// by the model through CKeptFiles and the usage by the hour through
// CKeptUsageFile, and the capture's news in the log. The
// strip window shows and commands the model and tells the session what it
// needs (IStripListener); a hidden window of the session's own receives the
// socket notices, the interface changes and the model's wake timer.
class CMeterSession : public ICaptureListener, public IStripListener
{
public:
    CMeterSession(HWND messageWindow, UINT_PTR wakeTimerId, const CEventLog& log, CKeptFiles store);

    // Reads the kept settings and state and opens the capture on the user's
    // interface. Returns the problems with unusable files (moved aside), one
    // text each, for one message box; empty when all went well.
    std::vector<std::string> Start();
    // The wake timer fired.
    void Wake();
    // The system said interfaces or addresses changed.
    void OnInterfacesChanged();
    // A datagram waits on a raw socket.
    void OnSocketRead(WPARAM socket);

    CaptureMethod Method() const { return m_capture.Method(); }

    CMeterModel& Model() { return m_model; }

    // ICaptureListener
    void OnTraffic(uint64_t bytes, uint64_t datagrams, PacketDirection direction) override;
    void OnDatagram(uint32_t length, PacketDirection direction, IpVersion version) override;
    void OnInterfaceChanged(const std::string& name) override;
    void OnAlert(const std::string& text) override;

    // IStripListener
    void CollectTraffic() override;
    void OnSaveNow() override;
    void OnSettingsChanged(const MeterSettings& before) override;
    std::vector<std::string> InterfaceNames() override;
    std::string ProtocolNote() override;
    std::string TipNote() override;
    std::string AboutNote() override;
    std::optional<UsageView> CurrentUsage() override;
    AppUsageView CurrentApps(const UsageView& view) override;
    std::map<std::string, UsageCounts> TodayApps() override;

private:
    HWND m_window;
    const CEventLog& m_log;
    CKeptFiles m_store;
    CKeptUsageFile m_usageStore; // outlives the model, which writes to it
    CKeptUsageFile m_appUsageStore;
    CSystemConnectionTables m_connections;
    CWinAppUsage m_appUsage{m_connections, m_appUsageStore};
    CWinMeterClock m_clock;
    CWindowWakeTimer m_wakeTimer;
    CMeterModel m_model{m_store, m_clock, m_wakeTimer};
    CSystemInterfaceTable m_table;
    const bool m_elevated;
    std::unique_ptr<CWinsockLayer> m_sockets; // with administrator rights only
    CWinCapture m_capture;
};
