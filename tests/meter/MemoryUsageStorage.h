#pragma once

#include "UsageHistory.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

// The usage file in memory, for the model's tests. A power cut is a cut of
// the text; failures are asked for.
class MemoryUsageStorage : public IUsageStorage
{
public:
    std::optional<std::string> file;
    bool bReadFails = false;
    bool bReplaceFails = false;
    bool bFails = false; // every write fails
    // Appends write only this many bytes and then fail (npos: all, success).
    size_t nAppendLimit = std::string::npos;
    // Appends reach the file whole, then the flush fails.
    bool bFlushFails = false;
    // A disk of this many bytes for the file (npos: no limit): appends write
    // what fits, a replacement needs room for the whole text.
    size_t nDiskBytes = std::string::npos;
    // Reads hand the file on in pieces of this many bytes.
    size_t nReadPiece = std::string::npos;
    std::vector<std::string> dated; // files moved to dated names
    int nWrites = 0;                // appends and replacements tried
    int nReplaces = 0;
    int nMovedAside = 0;

    std::optional<std::string> ReadAll(std::string& error) override
    {
        if (bReadFails) {
            error = "cannot read";
            return std::nullopt;
        }
        return file;
    }
    UsageRead ReadInPieces(const std::function<void(std::string_view)>& take,
                           std::string& error) override
    {
        if (nReadPiece == std::string::npos)
            return IUsageStorage::ReadInPieces(take, error);
        if (bReadFails) {
            error = "cannot read";
            return UsageRead::Failed;
        }
        if (!file)
            return UsageRead::Missing;
        for (size_t at = 0; at < file->size(); at += nReadPiece)
            take(std::string_view(*file).substr(at, nReadPiece));
        return UsageRead::Read;
    }
    std::string MoveToDated(std::string_view day, std::string& error) override
    {
        if (!file) {
            error = "no file";
            return {};
        }
        dated.push_back(*std::move(file));
        file.reset();
        return "usage-" + std::string(day) + ".tsv";
    }
    bool Append(std::string_view text, std::string_view headerIfNew, std::string& error) override
    {
        ++nWrites;
        if (bFails) {
            error = "disk full";
            return false;
        }
        if (file.value_or("").empty())
            file = std::string(headerIfNew);
        const size_t room = nDiskBytes == std::string::npos
                                ? std::string::npos
                                : nDiskBytes - std::min(nDiskBytes, file->size());
        const std::string_view written = text.substr(0, std::min(nAppendLimit, room));
        file = *file + std::string(written);
        if (written.size() < text.size()) {
            error = "disk full";
            return false;
        }
        if (bFlushFails) {
            error = "flush failed";
            return false;
        }
        return true;
    }
    bool Replace(std::string_view text, std::string& error) override
    {
        ++nWrites;
        if (bFails || bReplaceFails ||
            (nDiskBytes != std::string::npos && text.size() > nDiskBytes)) {
            error = bReplaceFails ? "cannot replace" : "disk full";
            return false;
        }
        ++nReplaces;
        file = std::string(text);
        return true;
    }
    std::string MoveAside() override
    {
        ++nMovedAside;
        file.reset();
        return "usage.tsv.bad";
    }
};
