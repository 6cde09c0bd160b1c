// The process services: the log, one copy per session and the version floor.
#include "DurableFile.h"
#include "EventLog.h"
#include "SingleInstance.h"
#include "SystemVersion.h"
#include "TestFolder.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(EventLog, OneStampedLinePerMessage)
{
    TestFolder dir;
    const CEventLog log(dir / L"gavelstrand.log");
    log.Write("capture: counting from the interface counters of \"이더넷\"");
    log.Write("box: two\nlines");
    const std::string text = ReadWholeFile(log.Path(), 4096).data;
    // "YYYY-MM-DD hh:mm:ss " before each message, "\r\n" after it.
    std::vector<std::string> messages;
    // Splits the log on "\r\n". In "YYYY-MM-DD hh:mm:ss " the characters at 4, 7, 13 and 19 are
    // '-', '-', ':' and ' ', and the message starts at index 20.
    for (size_t start = 0; start < text.size();) {
        const size_t end = text.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << text;
        const std::string line = text.substr(start, end - start);
        ASSERT_GT(line.size(), 20u);
        EXPECT_EQ(line.substr(4, 1) + line.substr(7, 1) + line.substr(13, 1) + line.substr(19, 1),
                  "--: ");
        messages.push_back(line.substr(20));
        start = end + 2;
    }
    // The newline inside the second message came out as a space, so each Write stays a single log
    // line.
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "capture: counting from the interface counters of \"이더넷\"",
                            "box: two lines"}));
}

TEST(EventLog, StaysBoundedKeepingThePreviousFile)
{
    TestFolder dir;
    // The second argument sets the limit at 1000 bytes.
    const CEventLog log(dir / L"gavelstrand.log", 1000);
    // 78 bytes of message, plus the 20-byte stamp and the 2-byte line end, make 100 bytes a line.
    const std::string message(78, 'm'); // 100 bytes a line with stamp and line end
    for (int i = 0; i < 25; ++i)
        log.Write(message);
    const FileRead current = ReadWholeFile(log.Path(), 4096);
    const FileRead previous = ReadWholeFile(log.Path() + L".1", 4096);
    EXPECT_EQ(current.data.size(), 500u);
    EXPECT_EQ(previous.data.size(), 1000u);
    // Only one older file is kept, so .1 is overwritten rather than numbered further.
    EXPECT_EQ(FilesIn(dir.Path()), L"gavelstrand.log gavelstrand.log.1");
}

TEST(SingleInstance, TheSecondCopyInTheSessionSeesTheFirst)
{
    // "Local\\" puts the named object in the session's own namespace, so copies in other sessions
    // do not see it.
    const wchar_t* name = L"Local\\Gavelstrand-test-single";
    {
        CSingleInstance first(name);
        EXPECT_TRUE(first.IsFirst());
        CSingleInstance second(name);
        EXPECT_FALSE(second.IsFirst());
    }
    // The marker goes with the copy that held it.
    CSingleInstance after(name);
    EXPECT_TRUE(after.IsFirst());
}

// Counts ShowStripMessage through the int whose address the test stored in GWLP_USERDATA. Every
// message still goes to DefWindowProcW.
LRESULT CALLBACK CountShowRequests(HWND window, UINT message, WPARAM w, LPARAM l)
{
    if (message == ShowStripMessage())
        ++*reinterpret_cast<int*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    return DefWindowProcW(window, message, w, l);
}

TEST(SingleInstance, TheSecondCopyAsksTheRunningOneToShowItsStrip)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = CountShowRequests;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"GavelstrandTestStrip";
    ASSERT_TRUE(RegisterClassW(&windowClass));
    // A hidden top-level window, as the strip is while hidden.
    const HWND strip =
        CreateWindowExW(WS_EX_TOOLWINDOW, windowClass.lpszClassName, L"", WS_POPUP, 0, 0, 10, 10,
                        nullptr, nullptr, windowClass.hInstance, nullptr);
    ASSERT_TRUE(strip);
    int requests = 0;
    // This must be set before any ShowStripMessage can arrive. Otherwise the user data is still
    // zero and the window procedure would dereference it.
    SetWindowLongPtrW(strip, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&requests));
    AcceptShowStripFromAnyCopy(strip);

    AskRunningCopyToShowStrip();
    MSG msg;
    // The request arrives as a message and not as a call, so this pumps messages for up to 100
    // waits of 50 ms each, about 5 seconds. It stops as soon as one request is counted.
    for (int i = 0; i < 100 && requests == 0; ++i) {
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageW(&msg);
        if (requests == 0)
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    }
    // Exactly one: a single ask must be delivered once, not repeated.
    EXPECT_EQ(requests, 1);
    EXPECT_NE(ShowStripMessage(), 0u);
    DestroyWindow(strip);
}

TEST(SystemVersion, RefusesWhatIsOlderThanWindows7)
{
    struct Row
    {
        WindowsVersion version;
        bool supported;
    };
    // The line falls at 6.1. Vista (6.0) and older are refused, 7 and later pass, and the zero row
    // is refused.
    const Row rows[] = {
        {{5, 2, 3790}, false},  // XP x64, Server 2003
        {{6, 0, 6002}, false},  // Vista
        {{6, 1, 7601}, true},   // 7
        {{6, 3, 9600}, true},   // 8.1
        {{10, 0, 19045}, true}, // 10
        {{10, 0, 22631}, true}, // 11
        {{0, 0, 0}, false},     // unknown
    };
    for (const Row& r : rows)
        EXPECT_EQ(IsSupportedWindows(r.version), r.supported)
            << r.version.major << "." << r.version.minor;
    // What wine says it is, as any supported system does.
    const WindowsVersion running = RunningWindowsVersion();
    // The system the tests run on must itself pass the check.
    EXPECT_TRUE(IsSupportedWindows(running)) << running.major << "." << running.minor;
}

} // namespace
