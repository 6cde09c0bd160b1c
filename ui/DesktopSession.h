#pragma once

#include "AppUsageHistory.h"
#include "Capture.h"
#include "CapturePort.h"
#include "DurableFile.h"
#include "KeptFiles.h"
#include "KeptUsageFile.h"
#include "LocalClock.h"
#include "MeterController.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <memory>

class QSocketNotifier;

// The capture port on Linux: CCapture, read when its sockets say something
// waits (Qt's socket notifiers) or on demand; the datagrams' breakdown by
// application goes to the recorder.
class CLinuxCapturePort : public ICapturePort
{
public:
    CLinuxCapturePort(std::unique_ptr<ICaptureBackend> backend, CAppUsageRecorder& appUsage);
    ~CLinuxCapturePort() override;

    // The window the capture's boxes belong to (nullptr: none).
    void SetOwner(QWidget* owner) { m_owner = owner; }
    // Where a datagram that waits is counted (the controller's model).
    void SetModel(CMeterModel* model) { m_pModel = model; }

    bool Open(const CaptureChoice& choice) override;
    void Collect(CMeterModel& model) override;
    void SetChoice(const CaptureChoice& choice) override { m_capture.SetChoice(choice); }
    void Close() override;
    std::vector<std::string> InterfaceNames() override { return m_capture.InterfaceNames(); }
    std::string BoundName() const override { return m_capture.BoundName(); }

    const CCapture& Capture() const { return m_capture; }

private:
    CAppUsageRecorder& m_appUsage;
    QPointer<QWidget> m_owner;
    CMeterModel* m_pModel = nullptr;
    CCapture m_capture;
    std::unique_ptr<QSocketNotifier> m_datagrams;
    std::unique_ptr<QSocketNotifier> m_interfaces;
};

// The meter as the Linux program runs it: its files in the user's folders,
// the local clock, the capture and the controller over them. The strip
// window (CMeterDlg) is attached to the controller and owns none of this.
class CDesktopSession
{
public:
    // clock: the time the meter goes by (nullptr: the system's local time).
    explicit CDesktopSession(std::unique_ptr<ICaptureBackend> backend,
                             IMeterClock* clock = nullptr);
    ~CDesktopSession();
    CDesktopSession(const CDesktopSession&) = delete;
    CDesktopSession& operator=(const CDesktopSession&) = delete;

    CMeterController& Controller() { return m_controller; }
    CMeterModel& Model() { return m_controller.Model(); }
    CLinuxCapturePort& CapturePort() { return m_capture; }
    const CCapture& Capture() const { return m_capture.Capture(); }
    const CWakeTimer& WakeTimer() const { return m_wakeTimer; }

private:
    std::vector<ClosedPeriod> ReadHistory() const;

    CKeptFiles m_store{DiskFiles(), DefaultKeptPaths()};
    CKeptUsageFile m_usageStore{DiskFiles(), m_store.Paths().usage};
    // The usage by application, kept beside it and written with it.
    CKeptUsageFile m_appUsageStore{DiskFiles(), m_store.Paths().apps};
    CAppUsageRecorder m_appUsage{m_appUsageStore};
    CLocalClock m_localClock;
    IMeterClock& m_clock;
    CWakeTimer m_wakeTimer;
    CLinuxCapturePort m_capture;
    CMeterController m_controller;
    QObject m_context; // the connections to the application's signals
};
