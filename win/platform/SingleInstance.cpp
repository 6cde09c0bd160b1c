#include "SingleInstance.h"

#include "SystemFunction.h"

CSingleInstance::CSingleInstance(const wchar_t* name)
{
    m_mutex = CreateMutexW(nullptr, FALSE, name);
    // A marker that cannot be made at all does not keep the program from
    // running; only one that exists already means another copy.
    m_first = !(m_mutex && GetLastError() == ERROR_ALREADY_EXISTS);
}

CSingleInstance::~CSingleInstance()
{
    if (m_mutex)
        CloseHandle(m_mutex);
}

UINT ShowStripMessage()
{
    static const UINT message = RegisterWindowMessageW(L"Gavelstrand.ShowStrip");
    return message;
}

UINT ExitMessage()
{
    static const UINT message = RegisterWindowMessageW(L"Gavelstrand.Exit");
    return message;
}

UINT SaveRecordsMessage()
{
    static const UINT message = RegisterWindowMessageW(L"Gavelstrand.SaveRecords");
    return message;
}

void AskRunningCopyToShowStrip()
{
    PostMessageW(HWND_BROADCAST, ShowStripMessage(), 0, 0);
}

void AcceptShowStripFromAnyCopy(HWND window)
{
    using FilterEx = BOOL(WINAPI*)(HWND, UINT, DWORD, void*);
    const auto filter = SystemFunction<FilterEx>(L"user32.dll", "ChangeWindowMessageFilterEx");
    if (!filter)
        return;
    filter(window, ShowStripMessage(), 1 /* MSGFLT_ALLOW */, nullptr);
    filter(window, ExitMessage(), 1 /* MSGFLT_ALLOW */, nullptr);
    filter(window, SaveRecordsMessage(), 1 /* MSGFLT_ALLOW */, nullptr);
}
