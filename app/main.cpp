#include "Capture.h"
#include "CommandLine.h"
#include "InvokingUser.h"
#include "KernelCounter.h"
#include "KoreanFont.h"
#include "MeterApp.h"
#include "MeterDlg.h"
#include "Privilege.h"
#include "QtTranslations.h"
#include "SecureEnvironment.h"
#include "SetUsed.h"
#include "StartupServices.h"
#include "UsageCommand.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <unistd.h>

int main(int argc, char* argv[])
{
    // --help, --version and the refusals that need no window come first, so
    // they work without a display and leave a line on stderr.
    CommandLineRequest request;
    if (const std::optional<int> status = HandleCommandLine(argc, argv, stdout, stderr, &request))
        return *status;
    // A command for the meter needs no display and no capture.
    if (request.setUsedBytes) {
        DropAllPrivileges();
        QCoreApplication app(argc, argv);
        QCoreApplication::setApplicationName(QStringLiteral("gavelstrand"));
        SystemStartupServices services;
        return RunSetUsed(*request.setUsedBytes, services, stdout, stderr);
    }
    // The report reads the user's files as the user: no capability held.
    if (bool json = false; UsageRequested(argc, argv, json)) {
        DropAllPrivileges();
        return RunUsageCommand(json, stdout, stderr);
    }
    if (const std::optional<int> status =
            CheckDisplay(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"),
                         std::getenv("QT_QPA_PLATFORM"), stderr))
        return *status;

    // The capture socket needs CAP_NET_RAW and the in-kernel counter CAP_BPF;
    // take both while the capabilities are held, then give up every privilege
    // (and root, for the user who ran sudo) before any toolkit code runs. With
    // file capabilities the toolkit must not load plugins the user names or
    // places: they would share the socket.
    const bool mayCapture = ScrubSecureExecution(argc, argv);
    // A second start looks for the running copy first: it only passes its
    // request on and leaves, so it opens no capture socket and loads nothing
    // into the kernel. The marker is the user's own: started by root for
    // another user (sudo, pkexec) it is looked for as that user, once the
    // privileges are gone.
    SystemStartupServices services;
    const bool forAnotherUser =
        ::getuid() == 0 && FindInvokingUser().kind != InvokingUser::Kind::None;
    const bool runningCopy = !forAnotherUser && services.InstanceExists();
    if (mayCapture && !runningCopy) {
        AcquireCaptureSocketEarly();
        LoadKernelCounterEarly();
    }
    DropAllPrivileges();

    // A Wayland client cannot place itself or stay on top: run through XWayland
    // unless the user chose a platform (or the session has no XWayland at all).
    if (std::getenv("WAYLAND_DISPLAY") && std::getenv("DISPLAY") && !std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "xcb", 1);

    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setApplicationName(QStringLiteral("gavelstrand"));
    LoadQtKoreanTranslations(app);
    if (!runningCopy)
        SayWhenNoKoreanFont(stderr);

    CMeterApp theApp;
    theApp.InitInstance(services, MakeLinuxCaptureBackend,
                        [](CMeterDlg&) { QApplication::exec(); });
    return 0;
}
