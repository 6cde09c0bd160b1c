#include "MeterApp.h"

#include "CaptureBackend.h"
#include "DesktopSession.h"
#include "MessageBoxes.h"
#include "MeterDlg.h"
#include "SetUsed.h"
#include "ShowRequests.h"
#include "SignalWatcher.h"
#include "StartupServices.h"
#include "SystemVersion.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

// A refusal ends the program: its box is read first.
void Refuse(const QString& text, MessageIcon icon)
{
    ShowAppMessage(text, icon);
    MessageBoxes().WaitUntilClosed();
}

// A later start asked for the strip: shown, raised and given the focus, also
// when it was hidden and no tray icon could bring it back.
void BringForward(CMeterDlg& dlg)
{
    std::fprintf(stderr, "gavelstrand: another start asked for the strip; it is shown\n");
    dlg.OnShowMeter();
    dlg.raise();
    dlg.activateWindow();
}

} // namespace

bool CMeterApp::InitInstance(IStartupServices& services, const BackendFactory& makeBackend,
                             const ModalRun& runModal)
{
    unsigned major = 0;
    if (!services.QueryVersion(major))
        return false;
    if (!IsSupportedKernel(major)) {
        Refuse(QStringLiteral("윈도우2000/XP 이상에서만 사용하실 수 있습니다."),
               MessageIcon::Error);
        return false;
    }

    // Another copy runs: it keeps its state and is asked to bring its strip
    // forward; this one leaves, saying so.
    if (services.InstanceExists()) {
        std::fprintf(stderr, "%s\n",
                     services.AskRunningCopyToShow()
                         ? "gavelstrand: already running; its strip was brought forward"
                         : "gavelstrand: already running; it did not answer the request to "
                           "show its strip");
        return false;
    }
    // Without the marker the program still runs, it just cannot keep a
    // second copy out.
    for (int attempt = 0; attempt < kMarkerAttempts; ++attempt)
        if (services.CreateInstanceMarker())
            break;

    CSignalWatcher stopSignals; // SIGTERM, SIGINT, SIGHUP: keep the count, then exit
    CDesktopSession session(makeBackend());
    CMeterDlg dlg(session);
    QObject::connect(&stopSignals, &CSignalWatcher::terminationRequested, &dlg,
                     &CMeterDlg::OnTrayExit, Qt::SingleShotConnection);
    // The window may be gone before the main loop runs: a stop signal that
    // arrives while start-up still runs an event loop of its own. exit() ends
    // that loop, and the main loop is then not entered at all.
    bool ended = false;
    QObject::connect(&dlg, &CMeterDlg::windowDestroyed, qApp, [&ended] {
        ended = true;
        QCoreApplication::exit(0);
    });
    ShowRequestListener showRequests;
    if (showRequests.Listen(services.ShowRequestSocket())) {
        QObject::connect(&showRequests, &ShowRequestListener::showRequested, &dlg,
                         [&dlg] { BringForward(dlg); });
        // Direct: the answer goes out once the records are written.
        QObject::connect(
            &showRequests, &ShowRequestListener::saveRequested, &dlg, [&dlg] { dlg.SaveRecords(); },
            Qt::DirectConnection);
    }
    // Commands of later starts (--set-used) answered by this copy.
    showRequests.SetCommandHandler([&dlg](const QByteArray& line) {
        return AnswerSetUsed(line, [&dlg](int64_t bytes) { return dlg.ApplyUsedBytes(bytes); })
            .value_or(QByteArrayLiteral("refused unknown request"));
    });
    {
        // The capture opens and a kept measurement resumes before any box of
        // the start-up stands; the boxes then block nothing.
        MessageBoxesHeldBack startupBoxes;
        dlg.Init();
    }
    if (!ended)
        runModal(dlg);
    MessageBoxes().CloseAll();
    return false;
}
