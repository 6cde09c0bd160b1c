#pragma once

#include <windows.h>

// The marker of the running copy, and the class of its strip window (where
// the requests below are sent).
inline constexpr wchar_t kSingleInstanceName[] = L"Local\\Gavelstrand";
inline constexpr wchar_t kStripWindowClass[] = L"GavelstrandStrip";

// One copy per logon session: a named mutex "Gavelstrand" in the session's
// namespace marks the running copy for as long as it lives.
class CSingleInstance
{
public:
    explicit CSingleInstance(const wchar_t* name = kSingleInstanceName);
    ~CSingleInstance();
    CSingleInstance(const CSingleInstance&) = delete;
    CSingleInstance& operator=(const CSingleInstance&) = delete;

    // False when another copy held the marker already: this one should ask
    // it to show its strip and end.
    bool IsFirst() const { return m_first; }

private:
    HANDLE m_mutex = nullptr;
    bool m_first = true;
};

// The message a second copy sends to every top-level window to make the
// running copy show its strip (registered, so its number is the same in
// every process of the session).
UINT ShowStripMessage();

// Sent by a second copy at start.
void AskRunningCopyToShowStrip();

// The message the installer and the uninstaller post to the strip window
// (class "GavelstrandStrip") before they replace or remove the program: the
// running copy saves and exits as by its menu's exit command. Registered as
// "Gavelstrand.Exit".
UINT ExitMessage();

// Sent by `gavelstrand --usage` (SendMessageTimeout) to the strip window of a
// running copy: it counts what the capture holds and writes its records (the
// measurement, usage.tsv, apps.tsv), then answers kRecordsSaved. Registered
// as "Gavelstrand.SaveRecords".
UINT SaveRecordsMessage();
inline constexpr LRESULT kRecordsSaved = 0x5A7ED;

// Lets the show, exit and save requests reach window even when this copy
// runs with more rights than the one that sends it (an administrator's
// capture). Needs Windows 7; does nothing before.
void AcceptShowStripFromAnyCopy(HWND window);
