/*
 * Implements the meter's store port by passing each call to the settings store or the state store,
 * and turns their QString failure reasons into the std::string the port expects.
 */
#include "FileMeterStore.h"

namespace {

bool Reported(bool ok, const QString& why, std::string* error)
{
    // The reason is copied only on failure and only when the caller asked for one; on success
    // *error keeps its old value.
    if (!ok && error)
        *error = why.toStdString();
    return ok;
}

} // namespace

CFileMeterStore::CFileMeterStore(CSettingsStore settings, CStateStore state)
    : m_settings(std::move(settings)), m_state(std::move(state))
{
}

StoreLoad CFileMeterStore::LoadSettings(MeterSettings& out)
{
    return m_settings.Load(out);
}

StoreLoad CFileMeterStore::LoadState(int32_t nUnitSize, MeterState& out)
{
    return m_state.Load(nUnitSize, out);
}

bool CFileMeterStore::SaveSettings(const MeterSettings& settings, std::string* error)
{
    QString why;
    return Reported(m_settings.Save(settings, &why), why, error);
}

bool CFileMeterStore::SaveState(const MeterState& state, std::string* error)
{
    QString why;
    return Reported(m_state.Save(state, &why), why, error);
}

bool CFileMeterStore::AppendHistory(const ClosedPeriod& period, bool bAfterFailure,
                                    std::string* error)
{
    QString why;
    // bAfterFailure moves to the last position in the state store's call.
    return Reported(m_state.AppendHistory(period, &why, bAfterFailure), why, error);
}
