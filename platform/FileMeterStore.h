#pragma once

#include "MeterPorts.h"
#include "SettingsStore.h"
#include "StateStore.h"

// The meter model's files: settings.ini in the config folder, the state and
// the history in the state folder.
class CFileMeterStore : public IMeterStore
{
public:
    CFileMeterStore() = default;
    CFileMeterStore(CSettingsStore settings, CStateStore state);

    StoreLoad LoadSettings(MeterSettings& out) override;
    StoreLoad LoadState(int32_t nUnitSize, MeterState& out) override;
    bool SaveSettings(const MeterSettings& settings, std::string* error) override;
    bool SaveState(const MeterState& state, std::string* error) override;
    bool AppendHistory(const ClosedPeriod& period, bool bAfterFailure, std::string* error) override;

    const CSettingsStore& Settings() const { return m_settings; }
    const CStateStore& State() const { return m_state; }

private:
    CSettingsStore m_settings;
    CStateStore m_state;
};
