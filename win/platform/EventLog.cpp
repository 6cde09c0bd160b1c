/*
 * Writes each message as one timestamped line, both to the debugger and, through AppendDurably, to
 * the log file. When the new line would take the file past m_maxBytes, the file is first renamed
 * to "<path>.1".
 */
#include "EventLog.h"

#include "DurableFile.h"
#include "WinText.h"

#include <windows.h>

#include <cstdio>

CEventLog::CEventLog(std::wstring path, uint64_t maxBytes)
    : m_path(std::move(path)), m_maxBytes(maxBytes)
{
}

void CEventLog::Write(std::string_view line) const
{
    // One line stays one line, whatever the message held.
    std::string text(line);
    for (char& c : text)
        if (c == '\r' || c == '\n')
            c = ' ';
    SYSTEMTIME now{};
    GetLocalTime(&now);
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04u-%02u-%02u %02u:%02u:%02u ", now.wYear, now.wMonth,
                  now.wDay, now.wHour, now.wMinute, now.wSecond);
    const std::string entry = stamp + text + "\r\n";

    OutputDebugStringW(Widen("Gavelstrand: " + text + "\n").c_str());

    WIN32_FILE_ATTRIBUTE_DATA info{};
    if (GetFileAttributesExW(m_path.c_str(), GetFileExInfoStandard, &info)) {
        const uint64_t size = (uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        // A missing file skips the size check. The rename's result is ignored, so the line is
        // appended either way.
        if (size + entry.size() > m_maxBytes)
            MoveFileExW(m_path.c_str(), (m_path + L".1").c_str(), MOVEFILE_REPLACE_EXISTING);
    }
    AppendDurably(m_path, entry);
}
