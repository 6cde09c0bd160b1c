#include "WinAsideBoxes.h"

#include "WideText.h"

#include <algorithm>
#include <memory>
#include <mutex>
#include <vector>

namespace {

struct OpenBox
{
    std::wstring caption;
    std::wstring text;
    DWORD threadId;
};

// Shared with the boxes' threads, which may outlive whoever asked.
struct AsideState
{
    std::mutex mutex;
    std::vector<OpenBox> open;
    std::vector<HANDLE> threads; // not yet waited for
};

std::shared_ptr<AsideState> State()
{
    static const auto state = std::make_shared<AsideState>();
    return state;
}

struct BoxThreadArgs
{
    std::shared_ptr<AsideState> state;
    MessageBoxCall call;
};

DWORD WINAPI BoxThread(void* param)
{
    const std::unique_ptr<BoxThreadArgs> args(static_cast<BoxThreadArgs*>(param));
    PresentMessage(args->call);
    const std::lock_guard lock(args->state->mutex);
    std::erase_if(args->state->open,
                  [](const OpenBox& box) { return box.threadId == GetCurrentThreadId(); });
    return 0;
}

// Closes the handles of the threads that have ended. Under the state's lock.
void ForgetEndedThreads(AsideState& state)
{
    std::erase_if(state.threads, [](HANDLE thread) {
        if (WaitForSingleObject(thread, 0) != WAIT_OBJECT_0)
            return false;
        CloseHandle(thread);
        return true;
    });
}

BOOL CALLBACK CloseWindowOf(HWND window, LPARAM)
{
    PostMessageW(window, WM_CLOSE, 0, 0);
    return TRUE;
}

} // namespace

void ShowMessageAside(const MessageBoxCall& call)
{
    LogLine(MessageTraceLine(call));
    const std::shared_ptr<AsideState> state = State();
    const std::lock_guard lock(state->mutex);
    ForgetEndedThreads(*state);
    const bool alreadyOpen =
        std::any_of(state->open.begin(), state->open.end(), [&call](const OpenBox& box) {
            return box.caption == call.caption && box.text == call.text;
        });
    if (alreadyOpen)
        return;
    // An owner on another thread would be disabled while the box stands.
    MessageBoxCall unowned = call;
    unowned.owner = nullptr;
    auto args = std::make_unique<BoxThreadArgs>(BoxThreadArgs{state, std::move(unowned)});
    DWORD threadId = 0;
    const HANDLE thread = CreateThread(nullptr, 0, BoxThread, args.get(), 0, &threadId);
    if (!thread) {
        LogLine(L"gavelstrand: no thread for a message box; only its line is written");
        return;
    }
    args.release(); // the thread owns it now
    // The thread removes its box under this lock, so it is listed first.
    state->open.push_back({call.caption, call.text, threadId});
    state->threads.push_back(thread);
}

void ShowAlert(std::string_view textUtf8)
{
    ShowMessageAside({nullptr, kAlertCaption, Widen(textUtf8), MB_OK});
}

void ShowAppMessageAside(std::string_view textUtf8, UINT icon)
{
    ShowMessageAside({nullptr, kAppTitle, Widen(textUtf8), icon | MB_OK});
}

size_t OpenAsideBoxes()
{
    const std::shared_ptr<AsideState> state = State();
    const std::lock_guard lock(state->mutex);
    return state->open.size();
}

void CloseAsideBoxes()
{
    const std::shared_ptr<AsideState> state = State();
    // A box's thread may not have made its window yet: asked again until
    // every thread has ended or the time is up.
    for (int attempt = 0; attempt < 50; ++attempt) {
        std::vector<DWORD> open;
        {
            const std::lock_guard lock(state->mutex);
            ForgetEndedThreads(*state);
            if (state->threads.empty())
                return;
            for (const OpenBox& box : state->open)
                open.push_back(box.threadId);
        }
        for (const DWORD threadId : open)
            EnumThreadWindows(threadId, CloseWindowOf, 0);
        Sleep(100);
    }
}
