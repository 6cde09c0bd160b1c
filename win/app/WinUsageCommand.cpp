#include "WinUsageCommand.h"

#include "DurableFile.h"
#include "KeptReport.h"
#include "SingleInstance.h"
#include "WinMeterPorts.h"
#include "WinText.h"

#include <windows.h>

namespace {

// How long a running copy may take to write its records.
constexpr UINT kAnswerTimeoutMs = 5000;

// Asks a running copy to write its records; false when one runs and did not
// answer.
bool AskRunningCopyToSave(CCommandOutput& output)
{
    // Looked at, never made: a copy starting meanwhile must not take this
    // command for the running one.
    const HANDLE marker = OpenMutexW(SYNCHRONIZE, FALSE, kSingleInstanceName);
    if (!marker)
        return true;
    CloseHandle(marker);
    const HWND strip = FindWindowW(kStripWindowClass, nullptr);
    DWORD_PTR answer = 0;
    if (strip &&
        SendMessageTimeoutW(strip, SaveRecordsMessage(), 0, 0, SMTO_ABORTIFHUNG | SMTO_NORMAL,
                            kAnswerTimeoutMs, &answer) &&
        answer == kRecordsSaved)
        return true;
    output.Err("gavelstrand: the running copy did not answer; its latest figures may be missing");
    return false;
}

} // namespace

UsageRequest ParseUsageRequest(const std::vector<std::wstring>& args)
{
    UsageRequest request;
    for (const std::wstring& arg : args) {
        if (arg == L"--usage")
            request.usage = true;
        else if (arg == L"--json")
            request.json = true;
        else if (request.unknown.empty())
            request.unknown = arg;
    }
    return request;
}

CCommandOutput::CCommandOutput()
{
    m_out = GetStdHandle(STD_OUTPUT_HANDLE);
    m_err = GetStdHandle(STD_ERROR_HANDLE);
    const auto usable = [](HANDLE h) { return h && h != INVALID_HANDLE_VALUE; };
    if (usable(m_out) && usable(m_err))
        return;
    // Started from a console without redirection: a GUI program gets no
    // handles, so it writes to the console of the process that started it.
    if (AttachConsole(ATTACH_PARENT_PROCESS)) {
        const HANDLE console =
            CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        if (!usable(m_out))
            m_out = console;
        if (!usable(m_err))
            m_err = console;
    }
}

bool CCommandOutput::Write(void* handle, const std::string& utf8)
{
    if (!handle || handle == INVALID_HANDLE_VALUE)
        return false;
    DWORD mode = 0;
    if (GetConsoleMode(handle, &mode)) {
        // A console shows UTF-16 whatever its code page.
        const std::wstring wide = Widen(utf8);
        DWORD written = 0;
        return WriteConsoleW(handle, wide.data(), DWORD(wide.size()), &written, nullptr) &&
               written == wide.size();
    }
    size_t done = 0;
    while (done < utf8.size()) {
        DWORD written = 0;
        if (!WriteFile(handle, utf8.data() + done, DWORD(utf8.size() - done), &written, nullptr) ||
            written == 0)
            return false;
        done += written;
    }
    return true;
}

bool CCommandOutput::Out(const std::string& utf8)
{
    return Write(m_out, utf8);
}

void CCommandOutput::Err(const std::string& utf8)
{
    Write(m_err, utf8 + "\n");
}

int RunWinUsageCommand(bool json)
{
    CCommandOutput output;
    const auto say = [&output](const std::string& text) { output.Err("gavelstrand: " + text); };
    AskRunningCopyToSave(output);

    // The report only looks: a file it cannot use is left for the meter to say.
    const CWinMeterClock clock;
    const UsageReport report =
        ReportKeptFiles(DiskFiles(), DefaultKeptPaths(), clock.LocalMs() / 1000, say);
    if (!output.Out(json ? UsageReportJson(report) : UsageReportTable(report))) {
        say("cannot write the report");
        return 1;
    }
    return 0;
}
