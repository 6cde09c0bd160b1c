/*
 * Stores the meter model's settings, state and history on Windows. Settings are read whole under a
 * size cap, parsed and written durably here, while state and history go through CStateFiles. Each
 * load returns a StoreLoad with its path, outcome and reason in UTF-8. Each save ends in Written,
 * which tells the notice about anything moved aside before it fills the caller's error.
 */
#include "WinMeterStore.h"

#include "DurableFile.h"
#include "KnownFolders.h"
#include "SettingsText.h"
#include "WinText.h"

namespace {

// Far more than a settings text ever needs; anything bigger is not ours.
constexpr size_t kMaxSettingsBytes = 64 * 1024;

} // namespace

// Called after every save: a moved-aside path is told even when the write succeeded, and error is
// set only on failure and only when the caller passed one.
bool CWinMeterStore::Written(bool ok, const std::wstring& why, const std::wstring& movedAside,
                             std::string* error) const
{
    if (!movedAside.empty())
        TellFileNotice(m_notice, "files: " + Narrow(movedAside));
    if (!ok && error)
        *error = Narrow(why);
    return ok;
}

CWinMeterStore::CWinMeterStore(std::wstring settingsPath, CStateFiles files)
    : m_settingsPath(std::move(settingsPath)), m_files(std::move(files))
{
}

CWinMeterStore::CWinMeterStore() : CWinMeterStore(SettingsFilePath(), CStateFiles()) {}

StoreLoad CWinMeterStore::LoadSettings(MeterSettings& out)
{
    StoreLoad result;
    result.path = Narrow(m_settingsPath);
    const FileRead file = ReadWholeFile(m_settingsPath, kMaxSettingsBytes);
    // A missing file returns the default outcome with only the path set, and nothing is moved.
    if (file.outcome == FileRead::Missing)
        return result;
    if (file.outcome == FileRead::Read) {
        bool newer = false;
        result.reason = ParseSettings(file.data, out, &newer);
        if (result.reason.empty()) {
            result.outcome = StoreLoad::Loaded;
            return result;
        }
        if (newer) { // another version's file: left as it is, and never written
            result.outcome = StoreLoad::Newer;
            return result;
        }
    } else {
        result.reason = Narrow(file.error);
    }
    // Reached when the read failed, or when the text failed to parse for a reason other than being
    // newer: the file is moved aside and its new place is returned.
    result.outcome = StoreLoad::Refused;
    result.movedTo = Narrow(MoveAside(m_settingsPath));
    return result;
}

StoreLoad CWinMeterStore::LoadState(int32_t nUnitSize, MeterState& out)
{
    const StateLoad load = m_files.Load(nUnitSize, out);
    StoreLoad result;
    result.path = Narrow(m_files.StatePath());
    switch (load.outcome) {
    case StateLoad::Missing:
        break;
    case StateLoad::Loaded:
        result.outcome = StoreLoad::Loaded;
        break;
    case StateLoad::Newer:
        result.outcome = StoreLoad::Newer;
        result.reason = "written by a newer version (" + load.parse.detail + ")";
        break;
    case StateLoad::Refused:
        result.outcome = StoreLoad::Refused;
        // The parser's detail is preferred, and when it is empty the refusal came from reading the
        // file, so the file error is given instead.
        result.reason = load.parse.detail.empty() ? Narrow(load.fileError) : load.parse.detail;
        result.movedTo = Narrow(load.movedTo);
        break;
    }
    return result;
}

bool CWinMeterStore::SaveSettings(const MeterSettings& settings, std::string* error)
{
    std::wstring why, moved;
    const bool ok = WriteFileDurably(m_settingsPath, FormatSettings(settings), &why, &moved);
    return Written(ok, why, moved, error);
}

bool CWinMeterStore::SaveState(const MeterState& state, std::string* error)
{
    std::wstring why, moved;
    return Written(m_files.Save(state, &why, &moved), why, moved, error);
}

bool CWinMeterStore::AppendHistory(const ClosedPeriod& period, bool bAfterFailure,
                                   std::string* error)
{
    std::wstring why, moved;
    return Written(m_files.AppendHistory(period, &why, &moved, bAfterFailure), why, moved, error);
}
