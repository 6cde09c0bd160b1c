// The strip window on its own, for the checks driven from outside (xdotool
// under Xvfb): a meter model on files in memory, with no capture behind it.
// Says on stdout when the window is up and each time the model changes, one
// line each:
//   ready <width> <height>
//   tray <1 when the notification area took the icon, else 0>
//   pixels ok      (or: pixels differ at <x>,<y>) - the window's pixels read
//                  back equal the composition scaled to the window
//   state <run state> visible <0|1> speed <speed>
#include "FakePorts.h"
#include "MeterController.h"
#include "NoCapture.h"
#include "StripScale.h"
#include "StripWindow.h"
#include "WinSkin.h"

#include <commctrl.h>
#include <windows.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace {

// Files in memory that say the model's state each time it is kept (every
// command, double click and close keeps it).
class PrintingStore : public FakeStore
{
public:
    const CMeterModel* model = nullptr;
    bool SaveSettings(const MeterSettings& settings, std::string* error) override
    {
        return Said(FakeStore::SaveSettings(settings, error));
    }
    bool SaveState(const MeterState& state, std::string* error) override
    {
        return Said(FakeStore::SaveState(state, error));
    }

private:
    bool Said(bool saved) const
    {
        if (model)
            std::printf("state %d visible %d speed %d\n", model->RunState(),
                        model->Settings().bMeterVisible, model->Settings().nSpeed);
        std::fflush(stdout);
        return saved;
    }
};

} // namespace

int main()
{
    // Plain "\n" line ends for the shell that reads them.
    _setmode(_fileno(stdout), _O_BINARY);
    InitCommonControls();
    PrintingStore store;
    FakeClock clock;
    NoCapture capture;
    CMeterController controller(ControllerPorts{store, clock, clock, capture});
    CStripWindow window(GetModuleHandleW(nullptr), controller);
    if (!window.Create())
        return 1;
    store.model = &controller.Model(); // from here on, each change is said
    RECT client{};
    GetClientRect(window.Handle(), &client);
    std::printf("ready %ld %ld\n", client.right, client.bottom);
    std::printf("tray %d\n", window.TrayIcon().IsEnabled() ? 1 : 0);
    UpdateWindow(window.Handle());
    HDC hdc = GetDC(window.Handle());
    const RgbImage painted = ReadPixels(hdc, client.right, client.bottom);
    ReleaseDC(window.Handle(), hdc);
    const RgbImage want = ScaleNearest(window.ComposeNow(), client.right, client.bottom);
    if (painted == want) {
        std::printf("pixels ok\n");
    } else {
        int x = 0, y = 0;
        for (size_t i = 0; i < want.pixels.size() && i < painted.pixels.size(); ++i)
            if (painted.pixels[i] != want.pixels[i]) {
                x = int(i % size_t(want.width));
                y = int(i / size_t(want.width));
                break;
            }
        std::printf("pixels differ at %d,%d\n", x, y);
    }
    std::fflush(stdout);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
