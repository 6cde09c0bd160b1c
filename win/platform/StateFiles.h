#pragma once

#include "BillingPeriod.h"
#include "MeterState.h"

#include <cstddef>
#include <string>

// Far more than a history of closed periods ever holds.
constexpr size_t kMaxHistoryBytes = 64 * 1024 * 1024;

// What came of reading a kept file.
struct StateLoad
{
    enum Outcome
    {
        Missing, // no file yet: the built-in values apply
        Loaded,
        Refused, // the file was unusable and has been moved aside
        Newer,   // a newer version's file: left as it is, read nothing from it
    };
    Outcome outcome = Missing;
    // For Refused: the file's own problem (the model's reading of it), or
    // None with fileError set when the file itself could not be read.
    StateParseResult parse;
    std::wstring fileError;
    std::wstring movedTo; // empty if it could not be moved
};

// The kept measurement and the history of closed periods in the data folder,
// in the same text, byte for byte, as on Linux (the model formats and reads
// it).
class CStateFiles
{
public:
    // statePath and historyPath default to the program's files (KnownFolders.h).
    CStateFiles(std::wstring statePath, std::wstring historyPath);
    CStateFiles();

    StateLoad Load(int32_t nUnitSize, MeterState& out) const;
    // A folder, link or device in a file's place is moved aside and a fresh
    // file written; movedAside says so (DurableFile.h).
    bool Save(const MeterState& state, std::wstring* error = nullptr,
              std::wstring* movedAside = nullptr) const;
    // Appends period's line as PlanHistoryAppend says: after a failed append
    // of the same period (bAfterFailure) a file already ending with it is
    // left alone; a newer version's file is never written.
    bool AppendHistory(const ClosedPeriod& period, std::wstring* error = nullptr,
                       std::wstring* movedAside = nullptr, bool bAfterFailure = false) const;

    const std::wstring& StatePath() const { return m_statePath; }
    const std::wstring& HistoryPath() const { return m_historyPath; }

private:
    std::wstring m_statePath;
    std::wstring m_historyPath;
};
