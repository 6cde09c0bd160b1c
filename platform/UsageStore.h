#pragma once

#include "StoreResult.h"
#include "UsageHistory.h"

#include <QString>

// The hourly usage record in the state folder ("usage.tsv"): appended and
// flushed to disk, replaced through a temporary file renamed into place, read
// in pieces. The usage by application ("apps.tsv", kAppUsageFileName) is
// kept beside it.
inline constexpr char kUsageFileName[] = "usage.tsv";
inline constexpr char kAppUsageFileName[] = "apps.tsv";
class CUsageStore : public IUsageStorage
{
public:
    explicit CUsageStore(QString folder = StateFolder(),
                         QString fileName = QString::fromLatin1(kUsageFileName));
    QString Path() const;

    std::optional<std::string> ReadAll(std::string& error) override;
    // In pieces, whatever the size: a record too large to go on with is
    // read once more to be moved to a dated file.
    UsageRead ReadInPieces(const std::function<void(std::string_view)>& take,
                           std::string& error) override;
    bool Append(std::string_view text, std::string_view headerIfNew, std::string& error) override;
    bool Replace(std::string_view text, std::string& error) override;
    std::string MoveAside() override;
    // To "usage-<day>.tsv" beside it ("usage-<day>-<n>.tsv" when taken).
    std::string MoveToDated(std::string_view day, std::string& error) override;

    // A larger file is not read.
    static constexpr qint64 kMaxBytes = qint64(kMaxUsageFileBytes);

private:
    QString m_folder;
    QString m_fileName;
};
