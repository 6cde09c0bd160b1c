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

    // A larger file is not read.
    static constexpr qint64 kMaxBytes = qint64(kMaxUsageFileBytes);

private:
    QString m_folder;
};
