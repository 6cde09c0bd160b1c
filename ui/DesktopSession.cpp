/*
 * Runs the Linux meter. The capture's descriptors are watched with Qt socket notifiers: a datagram
 * notifier counts into the controller's model, and an interface notifier forwards changes to
 * CCapture. The session builds the stores, clock, wake timer, capture port and controller in
 * member order. It hands the port the model at once and takes it back before closing.
 */
#include "DesktopSession.h"

#include "DurableFile.h"
#include "MessageBoxes.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>

CLinuxCapturePort::CLinuxCapturePort(std::unique_ptr<ICaptureBackend> backend,
                                     CAppUsageRecorder& appUsage)
    : m_appUsage(appUsage),
      m_capture(std::move(backend),
                [this](CaptureAlert alert, const std::string& text, bool ownedByMeterWindow) {
                    // The box is parented to the meter window only when asked to and while that
                    // window still exists; otherwise it has no parent.
                    ShowAlert(ownedByMeterWindow ? m_owner.data() : nullptr,
                              QString::fromStdString(text), alert);
                })
{
}

CLinuxCapturePort::~CLinuxCapturePort()
{
    Close();
}

bool CLinuxCapturePort::Open(const CaptureChoice& choice)
{
    // OpenCapture calls this once per descriptor to watch. Open succeeds only when OpenCapture
    // returns 0.
    return m_capture.OpenCapture(choice, [this](int fd, CCapture::Watch what) {
        auto notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
        const bool enabled = notifier->isEnabled();
        if (what == CCapture::Watch::Datagrams) {
            // The notifier is the connection's context, so replacing or resetting it also drops
            // the connection.
            QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(), [this] {
                // Before SetModel, or after the session clears it, waiting datagrams are not read.
                if (m_pModel)
                    Collect(*m_pModel);
            });
            m_datagrams = std::move(notifier);
        } else {
            QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(),
                             [this] { m_capture.OnInterfacesChanged(); });
            m_interfaces = std::move(notifier);
        }
        return enabled;
    }) == 0;
}

void CLinuxCapturePort::Collect(CMeterModel& model)
{
    // Everything counted so far is read; the model decides what is charged.
    m_capture.OnSocketRead(
        [&model](const TrafficAmount& amount, PacketDirection direction, IpVersion version) {
            model.OnDatagram(amount.bytes, direction, version, amount.datagrams);
        });
    // After the counts reach the model, the backend's traffic by name is handed to the application
    // usage recorder.
    m_appUsage.EndRead(m_capture.Backend().TakeNamedTraffic());
}

void CLinuxCapturePort::Close()
{
    // The notifiers go before the capture closes the descriptors they watch.
    m_datagrams.reset();
    m_interfaces.reset();
    m_capture.Close();
}

// Without a clock, m_clock refers to m_localClock. The controller is built last, after every port
// it takes.
CDesktopSession::CDesktopSession(std::unique_ptr<ICaptureBackend> backend, IMeterClock* clock)
    : m_clock(clock ? *clock : m_localClock), m_wakeTimer([this] { m_controller.OnWake(); }),
      m_capture(std::move(backend), m_appUsage),
      m_controller(ControllerPorts{m_store, m_clock, m_wakeTimer, m_capture, &m_usageStore,
                                   &m_appUsage, [this] { return ReadHistory(); }})
{
    m_capture.SetModel(&m_controller.Model());
    // Logging out, a shutdown or quit(): what is counted goes to disk first.
    if (qGuiApp) {
        // m_context is the receiver, so both connections end when the session is destroyed.
        QObject::connect(qGuiApp, &QGuiApplication::commitDataRequest, &m_context,
                         [this] { m_controller.SaveNow(); });
        QObject::connect(qGuiApp, &QCoreApplication::aboutToQuit, &m_context,
                         [this] { m_controller.SaveNow(); });
    }
}

CDesktopSession::~CDesktopSession()
{
    m_capture.SetModel(nullptr);
    m_capture.Close();
}

std::vector<ClosedPeriod> CDesktopSession::ReadHistory() const
{
    std::string error;
    std::vector<ClosedPeriod> history = m_store.ReadHistory(error);
    // A read error is only warned about; whatever history was read is still returned.
    if (!error.empty())
        qWarning("gavelstrand: %s", error.c_str());
    return history;
}
