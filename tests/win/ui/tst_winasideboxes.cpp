// The boxes that stop nothing (the capture's alerts): each stands on a thread
// of its own while the caller's message loop and timers go on, a text whose box
// is still open is only logged, and the end of the program closes what is open.
// The hook stands for the box: it is "open" until the test closes it.
#include "WideText.h"
#include "WinAsideBoxes.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr const char* kNoAdapter = "Unable to obtain selected network adapter!";
constexpr const char* kNoSocket = "Creation of Socket(SOCK_RAW/IPPROTO_IP) failed";

struct ShownBox
{
    MessageBoxCall call;
    DWORD threadId;
};

// Polls until done() or a deadline far beyond what a loaded machine needs.
template <typename Done> bool Eventually(Done done)
{
    const ULONGLONG until = GetTickCount64() + 20000;
    while (!done()) {
        if (GetTickCount64() > until)
            return false;
        Sleep(10);
    }
    return true;
}

} // namespace

class AsideBoxes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetMessageLineSink([this](const std::wstring& line) { m_lines.push_back(Narrow(line)); });
        SetMessageBoxHook([this](const MessageBoxCall& call) {
            {
                const std::lock_guard lock(m_mutex);
                m_shown.push_back({call, GetCurrentThreadId()});
                ++m_open;
            }
            m_changed.notify_all();
            // Open until the test closes the boxes; bounded, so a fault cannot hang.
            WaitForSingleObject(m_close, 20000);
            {
                const std::lock_guard lock(m_mutex);
                --m_open;
            }
            m_changed.notify_all();
        });
    }
    void TearDown() override
    {
        CloseBoxes();
        SetMessageBoxHook(nullptr);
        SetMessageLineSink(nullptr);
        CloseHandle(m_close);
    }

    // Waits until the hook has been entered n times in all; the boxes shown.
    std::vector<ShownBox> AwaitShown(size_t n)
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, 20s, [&] { return m_shown.size() >= n; });
        return m_shown;
    }
    int OpenInHook()
    {
        const std::lock_guard lock(m_mutex);
        return m_open;
    }
    // The user closes every open box.
    void CloseBoxes()
    {
        SetEvent(m_close);
        EXPECT_TRUE(Eventually([] { return OpenAsideBoxes() == 0; }));
        ResetEvent(m_close);
    }

    std::vector<std::string> m_lines;

private:
    HANDLE m_close = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<ShownBox> m_shown;
    int m_open = 0;
};

TEST_F(AsideBoxes, AnAlertIsABoxOnAThreadOfItsOwnAndALogLine)
{
    ShowAlert(kNoAdapter);
    // Returned while the box stands.
    const std::vector<ShownBox> shown = AwaitShown(1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(OpenAsideBoxes(), 1u);
    EXPECT_EQ(Narrow(shown[0].call.caption), "Alert!");
    EXPECT_EQ(Narrow(shown[0].call.text), kNoAdapter);
    EXPECT_EQ(shown[0].call.type, UINT(MB_OK)); // no icon
    EXPECT_EQ(shown[0].call.owner, nullptr);
    EXPECT_NE(shown[0].threadId, GetCurrentThreadId());
    EXPECT_EQ(m_lines, std::vector<std::string>{std::string("gavelstrand: Alert!: ") + kNoAdapter});
}

TEST_F(AsideBoxes, AnOpenTextIsOnlyLoggedAnotherIsShownAndAClosedOneShownAgain)
{
    ShowAlert("WSARecv failed. Code 10050");
    ASSERT_EQ(AwaitShown(1).size(), 1u);
    // A link that goes down again while its box stands: one box, every line.
    ShowAlert("WSARecv failed. Code 10050");
    ShowAlert("WSARecv failed. Code 10050");
    ShowAlert(kNoSocket);
    std::vector<ShownBox> shown = AwaitShown(2);
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(Narrow(shown[1].call.text), kNoSocket);
    EXPECT_EQ(OpenAsideBoxes(), 2u);
    // The same text under another caption is another box.
    ShowAppMessageAside(kNoSocket);
    shown = AwaitShown(3);
    ASSERT_EQ(shown.size(), 3u);
    EXPECT_EQ(Narrow(shown[2].call.caption), "gavelstrand");
    EXPECT_EQ(shown[2].call.type, UINT(MB_OK | MB_ICONEXCLAMATION));
    EXPECT_EQ(m_lines.size(), 5u);
    EXPECT_EQ(m_lines[1], "gavelstrand: Alert!: WSARecv failed. Code 10050");
    EXPECT_EQ(m_lines[2], m_lines[1]);

    CloseBoxes();
    ShowAlert("WSARecv failed. Code 10050");
    shown = AwaitShown(4);
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(Narrow(shown[3].call.text), "WSARecv failed. Code 10050");
}

namespace {

constexpr UINT_PTR kUpdateTimer = 7;

// The strip's update timer: its first tick raises an alert, as a capture
// step run from the timer does; the others count while that box stands.
struct TimerWindow
{
    int ticksWhileOpen = 0;
    bool alerted = false;
    std::function<bool()> boxOpen;
};

LRESULT CALLBACK TimerWindowProc(HWND window, UINT message, WPARAM w, LPARAM l)
{
    auto* state = reinterpret_cast<TimerWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (message == WM_TIMER && w == kUpdateTimer && state) {
        if (!state->alerted) {
            state->alerted = true;
            ShowAlert(kNoAdapter);
        } else if (state->boxOpen()) {
            ++state->ticksWhileOpen;
        }
        return 0;
    }
    return DefWindowProcW(window, message, w, l);
}

} // namespace

TEST_F(AsideBoxes, TheCallersTimerGoesOnWhileTheBoxStands)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = TimerWindowProc;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"AsideBoxesTimer";
    RegisterClassW(&windowClass);
    const HWND window = CreateWindowExW(0, windowClass.lpszClassName, L"", 0, 0, 0, 0, 0,
                                        HWND_MESSAGE, nullptr, windowClass.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    TimerWindow state;
    state.boxOpen = [this] { return OpenInHook() > 0; };
    SetWindowLongPtrW(window, GWLP_USERDATA, LONG_PTR(&state));
    SetTimer(window, kUpdateTimer, 20, nullptr);

    // The thread's own loop, as the program's: a box shown modally here would
    // hold it, and no tick would come while the box stands.
    const ULONGLONG until = GetTickCount64() + 20000;
    MSG msg;
    while (state.ticksWhileOpen < 5 && GetTickCount64() < until &&
           GetMessageW(&msg, nullptr, 0, 0) > 0)
        DispatchMessageW(&msg);
    KillTimer(window, kUpdateTimer);
    DestroyWindow(window);

    EXPECT_TRUE(state.alerted);
    EXPECT_GE(state.ticksWhileOpen, 5);
    const std::vector<ShownBox> shown = AwaitShown(1);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_NE(shown[0].threadId, GetCurrentThreadId());
}

// The program ends with a real box open: it is closed, its thread ends.
TEST(AsideBoxesAtExit, ARealBoxStillOpenIsClosedWhenTheProgramEnds)
{
    ShowAlert(kNoSocket);
    ASSERT_TRUE(Eventually([] { return FindWindowW(nullptr, L"Alert!") != nullptr; }));
    EXPECT_EQ(OpenAsideBoxes(), 1u);
    const ULONGLONG before = GetTickCount64();
    CloseAsideBoxes();
    EXPECT_EQ(OpenAsideBoxes(), 0u);
    EXPECT_LT(GetTickCount64() - before, 4000u); // closed, not given up on
    EXPECT_EQ(FindWindowW(nullptr, L"Alert!"), nullptr);
}
