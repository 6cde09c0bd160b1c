#pragma once

#include "BillingPeriod.h"
#include "KeptBytes.h"
#include "MeterPorts.h"
#include "MeterSettings.h"
#include "MeterState.h"

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

// Where a line about a kept file goes (something that stood in its place was
// moved aside): the log, stderr. Empty: stderr, "gavelstrand: <line>".
using KeptNotice = std::function<void(const std::string& line)>;

// The program's kept files, each system's folders filled in by its platform
// layer (DefaultKeptPaths()).
struct KeptPaths
{
    std::string settings; // settings.ini
    std::string state;    // the measurement
    std::string history;  // history.tsv, the closed periods
    std::string usage;    // usage.tsv, the usage by the hour
    std::string apps;     // apps.tsv, the usage by application
};

// Far more than each file ever needs; anything bigger is not ours.
inline constexpr size_t kMaxSettingsBytes = 64 * 1024;
inline constexpr size_t kMaxStateBytes = 256 * 1024;
inline constexpr size_t kMaxHistoryBytes = 64 * 1024 * 1024;

// Moves a file that could not be used to "<path>.bad-<yyyyMMdd-hhmmss>"
// ("-<n>" added when that is taken) and returns that name, or empty when it
// could not be moved. Never deletes anything; a link is moved itself.
std::string MoveAside(IKeptBytes& bytes, const std::string& path);

// Leaves at path nothing or a file the user may keep there: anything else is
// moved aside and said through notice ("<what>: <path> <why>; moved it to
// <new name>"). False with error when it cannot be moved.
bool ClearKeptPlace(IKeptBytes& bytes, const std::string& path, const char* what,
                    const KeptNotice& notice, std::string& error);

// Replaces a kept file whole: whatever stands in its place or its temporary
// file's place that is no file of the user's goes aside first (said through
// notice), then the bytes are replaced durably.
bool ReplaceKeptFile(IKeptBytes& bytes, const std::string& path, std::string_view data,
                     const char* what, const KeptNotice& notice, std::string& error);

// The meter model's files: the settings, the measurement and the history of
// closed periods, with every rule of keeping them. A file that cannot be used
// is moved aside (unless left in place for a reader that only looks); a
// newer version's file is never read, moved or written; the history is
// appended as PlanHistoryAppend says, so no line goes in twice after an
// append whose outcome was unknown.
class CKeptFiles : public IMeterStore
{
public:
    CKeptFiles(IKeptBytes& bytes, KeptPaths paths, KeptNotice notice = {});

    const KeptPaths& Paths() const { return m_paths; }
    void SetNotice(KeptNotice notice) { m_notice = std::move(notice); }
    // For a reader that only looks (the report): a refused file stays where
    // it is, for the meter to move aside and say so at its next start.
    void LeaveRefusedInPlace() { m_bMoveRefusedAside = false; }

    StoreLoad LoadSettings(MeterSettings& out) override;
    StoreLoad LoadState(int32_t nUnitSize, MeterState& out) override;
    bool SaveSettings(const MeterSettings& settings, std::string* error) override;
    bool SaveState(const MeterState& state, std::string* error) override;
    bool AppendHistory(const ClosedPeriod& period, bool bAfterFailure, std::string* error) override;

    // The closed periods the history holds, to be shown: none when there is
    // no file, none with error set when it cannot be read.
    std::vector<ClosedPeriod> ReadHistory(std::string& error) const;

private:
    StoreLoad Refuse(const std::string& path, const std::string& reason);
    bool Write(const std::string& path, const std::string& text, std::string* error);

    IKeptBytes* m_bytes;
    KeptPaths m_paths;
    KeptNotice m_notice;
    bool m_bMoveRefusedAside = true;
};
