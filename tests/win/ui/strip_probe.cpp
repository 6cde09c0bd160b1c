// The strip window on its own, for the checks driven from outside (xdotool
// under Xvfb): a meter record with no capture behind it. Says on stdout when
// the window is up and each time the record changes, one line each:
//   ready <width> <height>
//   state <run state> visible <0|1> speed <speed>
#include "MeterRecord.h"
#include "StripListener.h"
#include "StripWindow.h"

#include <commctrl.h>
#include <windows.h>

#include <cstdio>
#include <fcntl.h>
#include <io.h>

namespace {

class PrintingListener : public IStripListener
{
public:
    explicit PrintingListener(const CMeterRecord*& record) : m_record(record) {}
    void OnRecordChanged() override
    {
        std::printf("state %d visible %d speed %d\n", m_record->m_nRunState,
                    m_record->m_bMeterVisible, m_record->m_nSpeed);
        std::fflush(stdout);
    }

private:
    const CMeterRecord*& m_record;
};

} // namespace

int main()
{
    // Plain "\n" line ends for the shell that reads them.
    _setmode(_fileno(stdout), _O_BINARY);
    InitCommonControls();
    const CMeterRecord* shown = nullptr;
    PrintingListener listener(shown);
    CStripWindow window(GetModuleHandleW(nullptr), listener);
    CMeterRecord record(window.Host());
    shown = &record;
    window.Attach(record);
    if (!window.Create())
        return 1;
    RECT client{};
    GetClientRect(window.Handle(), &client);
    std::printf("ready %ld %ld\n", client.right, client.bottom);
    std::fflush(stdout);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return 0;
}
