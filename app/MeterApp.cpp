#include "MeterApp.h"

#include "CaptureBackend.h"
#include "MessageBoxes.h"
#include "MeterDlg.h"
#include "SignalWatcher.h"
#include "StartupServices.h"
#include "SystemVersion.h"

#include <QCoreApplication>

bool CMeterApp::InitInstance(IStartupServices& services, const BackendFactory& makeBackend,
                             const ModalRun& runModal)
{
    unsigned major = 0;
    if (!services.QueryVersion(major))
        return false;
    if (!IsSupportedKernel(major)) {
        ShowAppMessage(QStringLiteral("윈도우2000/XP 이상에서만 사용하실 수 있습니다."),
                       MessageIcon::Error);
        return false;
    }

    // Another copy runs: leave quietly, it keeps its state.
    if (services.InstanceExists())
        return false;
    // Without the marker the program still runs, it just cannot keep a
    // second copy out.
    for (int attempt = 0; attempt < kMarkerAttempts; ++attempt)
        if (services.CreateInstanceMarker())
            break;

    CSignalWatcher stopSignals; // SIGTERM, SIGINT, SIGHUP: keep the count, then exit
    CMeterDlg dlg(makeBackend());
    QObject::connect(&stopSignals, &CSignalWatcher::terminationRequested, &dlg,
                     &CMeterDlg::OnTrayExit, Qt::SingleShotConnection);
    // The window may be gone before the main loop runs: a stop signal while a
    // message box of the start-up is open. exit() ends that box's loop, and
    // the main loop is then not entered at all.
    bool ended = false;
    QObject::connect(&dlg, &CMeterDlg::windowDestroyed, qApp, [&ended] {
        ended = true;
        QCoreApplication::exit(0);
    });
    dlg.Init();
    if (!ended)
        runModal(dlg);
    return false;
}
