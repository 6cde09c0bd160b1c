#pragma once

#include "MeterPorts.h"
#include "StateFiles.h"

#include <string>

// The meter model's files on Windows: settings.ini in the roaming settings
// folder (the text the model formats, the same as on Linux), the state and
// the history in the local data folder (CStateFiles). Unusable files are
// moved aside.
class CWinMeterStore : public IMeterStore
{
public:
    // Paths default to the program's files (KnownFolders.h).
    CWinMeterStore(std::wstring settingsPath, CStateFiles files);
    CWinMeterStore();

    StoreLoad LoadSettings(MeterSettings& out) override;
    StoreLoad LoadState(int32_t nUnitSize, MeterState& out) override;
    bool SaveSettings(const MeterSettings& settings, std::string* error) override;
    bool SaveState(const MeterState& state, std::string* error) override;
    bool AppendHistory(const ClosedPeriod& period, std::string* error) override;

private:
    std::wstring m_settingsPath;
    CStateFiles m_files;
};
