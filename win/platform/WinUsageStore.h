#pragma once

#include "DurableFile.h"
#include "UsageHistory.h"

#include <string>

// The hourly usage record on Windows (%LOCALAPPDATA%\Gavelstrand\usage.tsv),
// the same bytes as on Linux: appended and flushed to disk, replaced through
// a temporary file moved into place with write-through. A folder, link or
// device standing in its place is moved aside: at start the reading says so
// (a problem for the start-up message), later the notice callback does.
class CWinUsageStore : public IUsageStorage
{
public:
    using Notice = FileNotice;

    // path: the program's file is UsageFilePath() (KnownFolders.h). Without
    // a notice callback the line goes to the debugger output.
    explicit CWinUsageStore(std::wstring path, Notice notice = {});

    const std::wstring& Path() const { return m_path; }

    std::optional<std::string> ReadAll(std::string& error) override;
    // In pieces, whatever the size (a record too large to go on with is read
    // once more to be moved to a dated file).
    UsageRead ReadInPieces(const std::function<void(std::string_view)>& take,
                           std::string& error) override;
    bool Append(std::string_view text, std::string_view headerIfNew, std::string& error) override;
    bool Replace(std::string_view text, std::string& error) override;
    std::string MoveAside() override;
    // To "usage-<day>.tsv" beside it ("usage-<day>-<n>.tsv" when taken).
    std::string MoveToDated(std::string_view day, std::string& error) override;

private:
    // What stands in the file's place and is no file: moved aside, said
    // through error; false when it could not be looked at or moved.
    bool ClearForReading(std::string& error) const;
    // Moves anything but a file out of the way before a write.
    bool Clear(std::string& error) const;

    std::wstring m_path;
    Notice m_notice;
};
