#include "Capture.h"
#include "KernelCounter.h"
#include "MeterApp.h"
#include "MeterDlg.h"
#include "Privilege.h"
#include "StartupServices.h"

#include <QApplication>

#include <cstdlib>

int main(int argc, char* argv[])
{
    // The capture socket needs CAP_NET_RAW and the in-kernel counter CAP_BPF;
    // take both while the capabilities are held, then give up every privilege
    // before any toolkit code (and the plugins it may load from the user's
    // environment) runs.
    AcquireCaptureSocketEarly();
    LoadKernelCounterEarly();
    DropAllPrivileges();

    // A Wayland client cannot place itself or stay on top: run through XWayland
    // unless the user chose a platform (or the session has no XWayland at all).
    if (std::getenv("WAYLAND_DISPLAY") && std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "xcb", 1);

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QStringLiteral("gavelstrand"));

    SystemStartupServices services;
    CMeterApp theApp;
    theApp.InitInstance(services, MakeLinuxCaptureBackend,
                        [](CMeterDlg&) { QApplication::exec(); });
    return 0;
}
