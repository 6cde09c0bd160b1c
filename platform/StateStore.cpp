/*
 * Loads and saves the meter state file and appends closed periods to a history file, both inside
 * one folder, with a byte limit on each read. Load sorts the result into a missing file, a refused
 * one (unreadable or unparsable, optionally moved aside), one from a newer version that is left
 * untouched, or a loaded state. Parsing, formatting and the history plan come from other
 * functions; this class does the file work around them.
 */
#include "StateStore.h"

#include "DurableFile.h"

#include <QFileInfo>

namespace {

// Far more than a state text ever needs; anything bigger is not ours.
constexpr qint64 kMaxStateBytes = 256 * 1024;
// Far more than a history of closed periods ever holds.
constexpr qint64 kMaxHistoryBytes = 64 * 1024 * 1024;

// Turns a parse problem into a sentence for the user; Malformed and None fall through to the
// generic wording, which carries the parser's detail.
QString Describe(const StateParseResult& r)
{
    const QString detail = QString::fromStdString(r.detail);
    switch (r.problem) {
    case StateProblem::Empty:
        return QStringLiteral("the file is empty");
    case StateProblem::Truncated:
        return QStringLiteral("the file is incomplete");
    case StateProblem::NewerVersion:
        return QStringLiteral("written by a newer version (%1)").arg(detail);
    case StateProblem::OutOfRange:
        return QStringLiteral("value out of range: %1").arg(detail);
    case StateProblem::Malformed:
    case StateProblem::None:
        break;
    }
    return QStringLiteral("not a state file: %1").arg(detail);
}

} // namespace

CStateStore::CStateStore(QString folder) : m_folder(std::move(folder)) {}

QString CStateStore::StatePath() const
{
    return m_folder + QStringLiteral("/state");
}

QString CStateStore::HistoryPath() const
{
    return m_folder + QStringLiteral("/history.tsv");
}

StoreLoad CStateStore::Load(int32_t nUnitSize, MeterState& out) const
{
    const std::string path = StatePath().toStdString();
    auto refuse = [&](const QString& reason) {
        return StoreLoad{StoreLoad::Refused, reason.toStdString(), path,
                         m_bMoveRefusedAside ? MoveAside(StatePath()).toStdString()
                                             : std::string()};
    };
    QString error;
    const std::optional<QByteArray> data = ReadWholeFile(StatePath(), kMaxStateBytes, &error);
    if (!data) {
        // No data with an empty error is taken as no file at all, reported as Missing rather than
        // refused.
        if (error.isEmpty())
            return {StoreLoad::Missing, {}, path, {}};
        return refuse(error);
    }
    const StateParseResult result =
        ParseState(std::string_view(data->constData(), size_t(data->size())), nUnitSize, out);
    if (result.problem == StateProblem::NewerVersion) // left as it is, and never written
        return {StoreLoad::Newer, Describe(result).toStdString(), path, {}};
    if (result.problem != StateProblem::None)
        return refuse(Describe(result));
    return {StoreLoad::Loaded, {}, path, {}};
}

bool CStateStore::Save(const MeterState& state, QString* error) const
{
    return WriteFileDurably(StatePath(), QByteArray::fromStdString(FormatState(state)), error);
}

bool CStateStore::AppendHistory(const ClosedPeriod& period, QString* error,
                                bool bAfterFailure) const
{
    // Whatever is in the history's place that is not the user's own file goes
    // aside first, so the version line goes at the start of every new file.
    if (!ClearKeptPath(HistoryPath(), error))
        return false;
    QString readError;
    const std::optional<QByteArray> text =
        ReadWholeFile(HistoryPath(), kMaxHistoryBytes, &readError);
    // A history file that does not exist gives no text and no error and is planned as empty text;
    // only a read error stops the append.
    if (!text && !readError.isEmpty()) {
        if (error)
            *error = readError;
        return false;
    }
    const HistoryAppend plan = PlanHistoryAppend(
        period,
        text ? std::string_view(text->constData(), size_t(text->size())) : std::string_view(),
        bAfterFailure);
    switch (plan.outcome) {
    // The period is already recorded, so nothing is written and the call succeeds.
    case HistoryAppend::AlreadyThere:
        return true;
    case HistoryAppend::NewerVersion:
        if (error)
            *error = QStringLiteral("%1 was written by a newer version; it is left as it is")
                         .arg(HistoryPath());
        return false;
    case HistoryAppend::Append:
        break;
    }
    return AppendDurably(HistoryPath(), QByteArray::fromStdString(plan.text), error);
}
