#pragma once

#include "KeptFiles.h"
#include "UsageHistory.h"

#include <string>

// The usage record (usage.tsv) or the usage by application (apps.tsv) as the
// recorders write it: appended and flushed to disk, replaced through a
// temporary file, read in pieces. Whatever stands in its place that is no
// file of the user's is moved aside: when it is read the reading fails and
// says so (a problem for the start-up message), when it is written the
// notice says so and a fresh file follows.
class CKeptUsageFile : public IUsageStorage
{
public:
    CKeptUsageFile(IKeptBytes& bytes, std::string path, KeptNotice notice = {});

    const std::string& Path() const { return m_path; }
    void SetNotice(KeptNotice notice) { m_notice = std::move(notice); }
    // For a reader that only looks (the report): read as the meter reads it,
    // never written, moved or replaced.
    void LeaveRefusedInPlace() { m_bReadOnly = true; }

    std::optional<std::string> ReadAll(std::string& error) override;
    // In pieces, whatever the size: a record too large to go on with is read
    // once more to be moved to a dated file.
    UsageRead ReadInPieces(const std::function<void(std::string_view)>& take,
                           std::string& error) override;
    bool Append(std::string_view text, std::string_view headerIfNew, std::string& error) override;
    bool Replace(std::string_view text, std::string& error) override;
    std::string MoveAside() override;
    // To "usage-<day>.tsv" beside it ("usage-<day>-<n>.tsv" when taken).
    std::string MoveToDated(std::string_view day, std::string& error) override;

    // A larger file is not read whole.
    static constexpr size_t kMaxBytes = kMaxUsageFileBytes;

private:
    // What stands in the file's place and is no file: moved aside and said
    // through error; false then, or when it cannot be moved.
    bool ClearForReading(std::string& error);

    IKeptBytes* m_bytes;
    std::string m_path;
    KeptNotice m_notice;
    bool m_bReadOnly = false;
};
