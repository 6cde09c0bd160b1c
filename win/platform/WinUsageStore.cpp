#include "WinUsageStore.h"

#include "DurableFile.h"
#include "WinText.h"

CWinUsageStore::CWinUsageStore(std::wstring path, Notice notice)
    : m_path(std::move(path)), m_notice(std::move(notice))
{
}

std::optional<std::string> CWinUsageStore::ReadAll(std::string& error)
{
    error.clear();
    // Nothing to read there, and no write could go through it: out of the way
    // now, and said, so the record starts afresh behind a torn-row mark.
    std::wstring moved, why;
    if (!ClearKeptPath(m_path, &moved, &why)) {
        error = Narrow(why);
        return std::nullopt;
    }
    if (!moved.empty()) {
        error = Narrow(moved);
        return std::nullopt;
    }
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
