#include "StateFiles.h"

#include "DurableFile.h"
#include "KnownFolders.h"

namespace {

// Far more than a state text ever needs; anything bigger is not ours.
constexpr size_t kMaxStateBytes = 4096;

} // namespace

CStateFiles::CStateFiles(std::wstring statePath, std::wstring historyPath)
    : m_statePath(std::move(statePath)), m_historyPath(std::move(historyPath))
{
}

CStateFiles::CStateFiles() : CStateFiles(StateFilePath(), HistoryFilePath()) {}

StateLoad CStateFiles::Load(int32_t nUnitSize, MeterState& out) const
{
    const FileRead file = ReadWholeFile(m_statePath, kMaxStateBytes);
    StateLoad result;
    if (file.outcome == FileRead::Missing)
        return result;
    if (file.outcome == FileRead::Failed) {
        result.outcome = StateLoad::Refused;
        result.fileError = file.error;
        result.movedTo = MoveAside(m_statePath);
        return result;
    }
    result.parse = ParseState(file.data, nUnitSize, out);
    if (result.parse.problem != StateProblem::None) {
        result.outcome = StateLoad::Refused;
        result.movedTo = MoveAside(m_statePath);
        return result;
    }
    result.outcome = StateLoad::Loaded;
    return result;
}

bool CStateFiles::Save(const MeterState& state, std::wstring* error, std::wstring* movedAside) const
{
    return WriteFileDurably(m_statePath, FormatState(state), error, movedAside);
}

bool CStateFiles::AppendHistory(const ClosedPeriod& period, std::wstring* error,
                                std::wstring* movedAside) const
{
    // A new file begins with the version line, as on Linux.
    return AppendDurably(m_historyPath, HistoryAppendText(period, false), error,
                         HistoryHeaderLine(), movedAside);
}
