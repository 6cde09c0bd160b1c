#pragma once

#include "StoreResult.h"
#include "UsageHistory.h"

#include <QString>

// The hourly usage record in the state folder ("usage.tsv"): appended and
// flushed to disk, replaced through a temporary file renamed into place.
class CUsageStore : public IUsageStorage
{
public:
    explicit CUsageStore(QString folder = StateFolder());
    QString Path() const;

    std::optional<std::string> ReadAll(std::string& error) override;
    bool Append(std::string_view text, std::string_view headerIfNew, std::string& error) override;
    bool Replace(std::string_view text, std::string& error) override;
    std::string MoveAside() override;

    // Far above the bounded file's size (under 1 MB for 400 days by the hour
    // plus the days before); a larger file is not read.
    static constexpr qint64 kMaxBytes = 64 * 1024 * 1024;

private:
    QString m_folder;
};
