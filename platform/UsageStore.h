#pragma once

#include "StoreResult.h"
#include "UsageHistory.h"

#include <QString>

// The hourly usage record in the state folder ("usage.tsv"): appended and
// flushed to disk, replaced through a temporary file renamed into place. The
// usage by application ("apps.tsv", kAppUsageFileName) is kept the same way.
inline constexpr char kUsageFileName[] = "usage.tsv";
inline constexpr char kAppUsageFileName[] = "apps.tsv";
class CUsageStore : public IUsageStorage
{
public:
    explicit CUsageStore(QString folder = StateFolder(),
                         QString fileName = QString::fromLatin1(kUsageFileName));
    QString Path() const;

    std::optional<std::string> ReadAll(std::string& error) override;
    bool Append(std::string_view text, std::string_view headerIfNew, std::string& error) override;
    bool Replace(std::string_view text, std::string& error) override;
    std::string MoveAside() override;

    // A larger file is not read.
    static constexpr qint64 kMaxBytes = qint64(kMaxUsageFileBytes);

private:
    QString m_folder;
    QString m_fileName;
};
