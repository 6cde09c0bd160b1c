#include "StateFiles.h"

#include "DurableFile.h"
#include "KnownFolders.h"

namespace {

// Far more than a state text ever needs; anything bigger is not ours.
constexpr size_t kMaxStateBytes = 256 * 1024;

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
    if (result.parse.problem == StateProblem::NewerVersion) {
        result.outcome = StateLoad::Newer; // left as it is, and never written
        return result;
    }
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
                                std::wstring* movedAside, bool bAfterFailure) const
{
    // What is there decides what goes on: nothing twice, nothing into a newer
    // version's file, a cut last line ended first. A folder, link or device
    // in the file's place reads as nothing and is moved aside by the append.
    const bool plainFile = WhyNotKeptFile(m_historyPath).empty();
    const FileRead file = plainFile ? ReadWholeFile(m_historyPath, kMaxHistoryBytes) : FileRead{};
    if (file.outcome == FileRead::Failed) {
        if (error)
            *error = file.error;
        return false;
    }
    const HistoryAppend plan = PlanHistoryAppend(period, file.data, bAfterFailure);
    switch (plan.outcome) {
    case HistoryAppend::AlreadyThere:
        return true;
    case HistoryAppend::NewerVersion:
        if (error)
            *error = m_historyPath + L" was written by a newer version; it is left as it is";
        return false;
    case HistoryAppend::Append:
        break;
    }
    // A new file begins with the version line, as on Linux.
    const std::string line = FormatHistoryLine(period) + '\n';
    const std::string_view cutEnd =
        std::string_view(plan.text).substr(0, plan.text.size() - line.size());
    const bool header = cutEnd == HistoryHeaderLine();
    return AppendDurably(m_historyPath,
                         header ? std::string_view(line) : std::string_view(plan.text), error,
                         HistoryHeaderLine(), movedAside);
}
