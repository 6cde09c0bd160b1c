/*
 * Keeps the meter's settings, measurement and closed-period history through an IKeptBytes, so each
 * system supplies only the byte layer. Each load reads its file up to a size cap. A missing file
 * gives Missing, and a newer version's file gives Newer and is left untouched. An unreadable or
 * unparsable file gives Refused and is moved aside, unless the store was told to leave it. Saves
 * go through ReplaceKeptFile. A history append first clears the place, then lets PlanHistoryAppend
 * judge the current content to skip, refuse or append.
 */
#include "KeptFiles.h"

#include "MeterState.h"
#include "SettingsText.h"

#include <cstdio>

namespace {

// An empty notice falls back to stderr with the program's prefix, so a line is never lost.
void Say(const KeptNotice& notice, const std::string& line)
{
    if (notice)
        notice(line);
    else
        std::fprintf(stderr, "gavelstrand: %s\n", line.c_str());
}

// Malformed and None both fall through to the "not a state file" wording with the parser's detail.
std::string Describe(const StateParseResult& r)
{
    switch (r.problem) {
    case StateProblem::Empty:
        return "the file is empty";
    case StateProblem::Truncated:
        return "the file is incomplete";
    case StateProblem::NewerVersion:
        return "written by a newer version (" + r.detail + ")";
    case StateProblem::OutOfRange:
        return "value out of range: " + r.detail;
    case StateProblem::Malformed:
    case StateProblem::None:
        break;
    }
    return "not a state file: " + r.detail;
}

} // namespace

// Tries "<path>.bad-<stamp>", then "-1" up to "-99". A Taken name moves on to the next number, and
// Failed stops at once. If all 100 names are taken, the result is empty, the same as a failed
// move.
std::string MoveAside(IKeptBytes& bytes, const std::string& path)
{
    const std::string stamped = path + ".bad-" + bytes.Stamp();
    for (int n = 0; n < 100; ++n) {
        std::string aside = stamped;
        if (n > 0)
            aside.append("-").append(std::to_string(n));
        std::string error;
        switch (bytes.Move(path, aside, error)) {
        case KeptMove::Moved:
            return aside;
        case KeptMove::Taken:
            continue; // an existing name is never replaced
        case KeptMove::Failed:
            return {};
        }
    }
    return {};
}

// Returns true with nothing done when WhyNotKept is empty. It returns false only when the thing in
// the way cannot be moved, and error then carries the reason.
bool ClearKeptPlace(IKeptBytes& bytes, const std::string& path, const char* what,
                    const KeptNotice& notice, std::string& error)
{
    const std::string why = bytes.WhyNotKept(path);
    if (why.empty())
        return true;
    const std::string aside = MoveAside(bytes, path);
    if (aside.empty()) {
        error = path + " " + why + " and cannot be moved aside";
        return false;
    }
    Say(notice, std::string(what) + ": " + path + " " + why + "; moved it to " + aside);
    return true;
}

// The && chain stops at the first failure, so the temporary file's place is not touched and
// Replace does not run once an earlier step fails; error holds that step's reason.
bool ReplaceKeptFile(IKeptBytes& bytes, const std::string& path, std::string_view data,
                     const char* what, const KeptNotice& notice, std::string& error)
{
    // Whatever is in the file's place is kept aside, not replaced unseen; so
    // is whatever sits where the temporary file goes.
    return ClearKeptPlace(bytes, path, what, notice, error) &&
           ClearKeptPlace(bytes, path + ".tmp", what, notice, error) &&
           bytes.Replace(path, data, error);
}

CKeptFiles::CKeptFiles(IKeptBytes& bytes, KeptPaths paths, KeptNotice notice)
    : m_bytes(&bytes), m_paths(std::move(paths)), m_notice(std::move(notice))
{
}

// The aside name stays empty when refused files are left in place, or when the move failed.
StoreLoad CKeptFiles::Refuse(const std::string& path, const std::string& reason)
{
    return {StoreLoad::Refused, reason, path,
            m_bMoveRefusedAside ? MoveAside(*m_bytes, path) : std::string()};
}

// Newer is checked before the problem text, so a newer file passes its parser message on as the
// reason but is never moved aside.
StoreLoad CKeptFiles::LoadSettings(MeterSettings& out)
{
    const std::string& path = m_paths.settings;
    const KeptRead read = m_bytes->Read(path, kMaxSettingsBytes);
    if (read.outcome == KeptRead::Missing)
        return {StoreLoad::Missing, {}, path, {}};
    if (read.outcome == KeptRead::Failed)
        return Refuse(path, read.error);
    bool newer = false;
    const std::string problem = ParseSettings(read.data, out, &newer);
    if (newer) // another version's file: left as it is, and never written
        return {StoreLoad::Newer, problem, path, {}};
    if (!problem.empty())
        return Refuse(path, problem);
    return {StoreLoad::Loaded, {}, path, {}};
}

StoreLoad CKeptFiles::LoadState(int32_t nUnitSize, MeterState& out)
{
    const std::string& path = m_paths.state;
    const KeptRead read = m_bytes->Read(path, kMaxStateBytes);
    if (read.outcome == KeptRead::Missing)
        return {StoreLoad::Missing, {}, path, {}};
    if (read.outcome == KeptRead::Failed)
        return Refuse(path, read.error);
    const StateParseResult result = ParseState(read.data, nUnitSize, out);
    if (result.problem == StateProblem::NewerVersion) // left as it is, and never written
        return {StoreLoad::Newer, Describe(result), path, {}};
    if (result.problem != StateProblem::None)
        return Refuse(path, Describe(result));
    return {StoreLoad::Loaded, {}, path, {}};
}

// A null error pointer discards the reason; only the bool reports the outcome.
bool CKeptFiles::Write(const std::string& path, const std::string& text, std::string* error)
{
    std::string why;
    if (ReplaceKeptFile(*m_bytes, path, text, "files", m_notice, why))
        return true;
    if (error)
        *error = why;
    return false;
}

bool CKeptFiles::SaveSettings(const MeterSettings& settings, std::string* error)
{
    return Write(m_paths.settings, FormatSettings(settings), error);
}

bool CKeptFiles::SaveState(const MeterState& state, std::string* error)
{
    return Write(m_paths.state, FormatState(state), error);
}

bool CKeptFiles::AppendHistory(const ClosedPeriod& period, bool bAfterFailure, std::string* error)
{
    const std::string& path = m_paths.history;
    std::string why;
    // Each failing step returns through this, copying why into error when the caller asked for it.
    auto failed = [&] {
        if (error)
            *error = why;
        return false;
    };
    // Whatever is in the history's place that is no file of the user's goes
    // aside first, so a new file begins with the version line.
    if (!ClearKeptPlace(*m_bytes, path, "files", m_notice, why))
        return failed();
    // What is there decides what goes on: nothing twice, nothing into a newer
    // version's file, a cut last line ended first.
    const KeptRead read = m_bytes->Read(path, kMaxHistoryBytes);
    // Missing is not a failure here: data stays empty and the planner starts the file.
    if (read.outcome == KeptRead::Failed) {
        why = read.error;
        return failed();
    }
    const HistoryAppend plan = PlanHistoryAppend(period, read.data, bAfterFailure);
    switch (plan.outcome) {
    // AlreadyThere counts as success, so a retry with bAfterFailure set writes nothing when the
    // line landed the first time.
    case HistoryAppend::AlreadyThere:
        return true;
    case HistoryAppend::NewerVersion:
        why = path + " was written by a newer version; it is left as it is";
        return failed();
    case HistoryAppend::Append:
        break;
    }
    // No header is passed, so whatever a new file must begin with has to come in plan.text.
    if (!m_bytes->Append(path, plan.text, {}, why))
        return failed();
    return true;
}

// Reads without clearing or moving anything, so it can be const. Missing gives an empty list with
// empty error; Failed gives an empty list with error set.
std::vector<ClosedPeriod> CKeptFiles::ReadHistory(std::string& error) const
{
    error.clear();
    const KeptRead read = m_bytes->Read(m_paths.history, kMaxHistoryBytes);
    if (read.outcome == KeptRead::Failed)
        error = read.error;
    if (read.outcome != KeptRead::Read)
        return {};
    return ParseHistory(read.data);
}
