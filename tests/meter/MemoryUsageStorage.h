#pragma once

#include "UsageHistory.h"

#include <optional>
#include <string>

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
    int nWrites = 0; // appends and replacements tried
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
    bool Append(std::string_view text, std::string_view headerIfNew, std::string& error) override
    {
        ++nWrites;
        if (bFails) {
            error = "disk full";
            return false;
        }
        if (file.value_or("").empty())
            file = std::string(headerIfNew);
        const std::string_view written = text.substr(0, nAppendLimit);
        file = *file + std::string(written);
        if (written.size() < text.size()) {
            error = "disk full";
            return false;
        }
        return true;
    }
    bool Replace(std::string_view text, std::string& error) override
    {
        ++nWrites;
        if (bFails || bReplaceFails) {
            error = bFails ? "disk full" : "cannot replace";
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
