#pragma once

#include "DurableFile.h"
#include "MeterPorts.h"
#include "StateFiles.h"

#include <string>

// The meter model's files on Windows: settings.ini in the roaming settings
// folder (the text the model formats, the same as on Linux), the state and
// the history in the local data folder (CStateFiles). Unusable files are
// moved aside: at start the model says so; a folder, link or device found in
// a file's place when it is written is moved aside, a fresh file written and
// the notice callback told.
class CWinMeterStore : public IMeterStore
{
public:
    // Paths default to the program's files (KnownFolders.h).
    CWinMeterStore(std::wstring settingsPath, CStateFiles files);
    CWinMeterStore();

    // Where the lines about files moved aside go (the log); without one, the
    // debugger output.
    void SetNotice(FileNotice notice) { m_notice = std::move(notice); }

    StoreLoad LoadSettings(MeterSettings& out) override;
    StoreLoad LoadState(int32_t nUnitSize, MeterState& out) override;
    bool SaveSettings(const MeterSettings& settings, std::string* error) override;
    bool SaveState(const MeterState& state, std::string* error) override;
    bool AppendHistory(const ClosedPeriod& period, bool bAfterFailure, std::string* error) override;

private:
    // The outcome of a write, with what it moved aside said first.
    bool Written(bool ok, const std::wstring& why, const std::wstring& movedAside,
                 std::string* error) const;

    std::wstring m_settingsPath;
    CStateFiles m_files;
    FileNotice m_notice;
};
