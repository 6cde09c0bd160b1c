#pragma once

#include <functional>
#include <memory>

class CMeterDlg;
class ICaptureBackend;
class IStartupServices;

// Start-up: refuses an unsupported system, lets only one copy run per user
// session (a later start asks it to bring its strip forward), then runs the
// meter window until the exit command destroys it.
class CMeterApp
{
public:
    using BackendFactory = std::function<std::unique_ptr<ICaptureBackend>()>;
    // Runs the program's event loop while the meter window lives.
    using ModalRun = std::function<void(CMeterDlg&)>;

    // Always false: the program never goes on past the meter window.
    bool InitInstance(IStartupServices& services, const BackendFactory& makeBackend,
                      const ModalRun& runModal);

    static constexpr int kMarkerAttempts = 5;
};
