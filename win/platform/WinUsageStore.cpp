/*
 * Keeps the hourly usage record file on Windows. Every read first clears the path through
 * ClearForReading and every write through Clear, so only a regular file is read or written. The
 * two differ in how a moved-aside item is told: at reading through the caller's error, at writing
 * through the notice callback. Reading and writing use the durable-file helpers, and MoveToDated
 * renames the record without replacing a dated file already there.
 */
#include "WinUsageStore.h"

#include "DurableFile.h"
#include "WinText.h"

#include <windows.h>

CWinUsageStore::CWinUsageStore(std::wstring path, Notice notice)
    : m_path(std::move(path)), m_notice(std::move(notice))
{
}

bool CWinUsageStore::ClearForReading(std::string& error) const
{
    error.clear();
    // Nothing to read there, and no write could go through it: out of the way
    // now, and said, so the record starts afresh behind a torn-row mark.
    std::wstring moved, why;
    if (!ClearKeptPath(m_path, &moved, &why)) {
        error = Narrow(why);
        return false;
    }
    // Something was moved aside: returning false with its new place in error lets the reading
    // report it as a problem, and the path is free afterwards.
    if (!moved.empty()) {
        error = Narrow(moved);
        return false;
    }
    return true;
}

UsageRead CWinUsageStore::ReadInPieces(const std::function<void(std::string_view)>& take,
                                       std::string& error)
{
    if (!ClearForReading(error))
        return UsageRead::Failed;
    const FileRead file = ReadFileInPieces(m_path, take);
    switch (file.outcome) {
    case FileRead::Missing:
        return UsageRead::Missing;
    case FileRead::Failed:
        error = Narrow(file.error);
        return UsageRead::Failed;
    case FileRead::Read:
        break;
    }
    return UsageRead::Read;
}

std::string CWinUsageStore::MoveToDated(std::string_view day, std::string& error)
{
    // The dated file goes in the record's own folder, and a path without a separator gives a bare
    // name; for day D, usage.tsv becomes usage-D.tsv, then usage-D-2.tsv, and so on up to
    // usage-D-99.tsv.
    const size_t slash = m_path.find_last_of(L"\\/");
    const std::wstring stem =
        m_path.substr(0, slash == std::wstring::npos ? 0 : slash + 1) + L"usage-" + Widen(day);
    for (int n = 1; n < 100; ++n) {
        const std::wstring to = stem + (n > 1 ? L"-" + std::to_wstring(n) : L"") + L".tsv";
        // Never over a file that is there: an earlier dated file stays.
        if (MoveFileExW(m_path.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH))
            return Narrow(to);
        const DWORD code = GetLastError();
        // Only a taken name moves on to the next number; any other error stops at once and reports
        // its code.
        if (code != ERROR_ALREADY_EXISTS && code != ERROR_FILE_EXISTS) {
            error = "cannot move " + Narrow(m_path) + ": error " + std::to_string(code);
            return {};
        }
    }
    error = "cannot move " + Narrow(m_path) + ": every dated name is taken";
    return {};
}

std::optional<std::string> CWinUsageStore::ReadAll(std::string& error)
{
    if (!ClearForReading(error))
        return std::nullopt;
    FileRead file = ReadWholeFile(m_path, kMaxUsageFileBytes);
    switch (file.outcome) {
    case FileRead::Missing:
        return std::nullopt;
    case FileRead::Failed:
        error = Narrow(file.error);
        return std::nullopt;
    case FileRead::Read:
        break;
    }
    return std::move(file.data);
}

bool CWinUsageStore::Clear(std::string& error) const
{
    std::wstring moved, why;
    if (!ClearKeptPath(m_path, &moved, &why)) {
        error = Narrow(why);
        return false;
    }
    // A moved-aside item is told to the notice and Clear still succeeds, so the write that follows
    // goes ahead on the cleared path.
    if (!moved.empty())
        TellFileNotice(m_notice, "usage: " + Narrow(moved));
    return true;
}

bool CWinUsageStore::Append(std::string_view text, std::string_view headerIfNew, std::string& error)
{
    std::wstring why;
    if (!Clear(error))
        return false;
    if (AppendDurably(m_path, text, &why, headerIfNew))
        return true;
    error = Narrow(why);
    return false;
}

bool CWinUsageStore::Replace(std::string_view text, std::string& error)
{
    std::wstring why;
    if (!Clear(error))
        return false;
    if (WriteFileDurably(m_path, text, &why))
        return true;
    error = Narrow(why);
    return false;
}

std::string CWinUsageStore::MoveAside()
{
    return Narrow(::MoveAside(m_path));
}
