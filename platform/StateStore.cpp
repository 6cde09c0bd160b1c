#include "StateStore.h"

#include "DurableFile.h"

#include <QFileInfo>

namespace {

// Far more than a state text ever needs; anything bigger is not ours.
constexpr qint64 kMaxStateBytes = 4096;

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
                         MoveAside(StatePath()).toStdString()};
    };
    QString error;
    const std::optional<QByteArray> data = ReadWholeFile(StatePath(), kMaxStateBytes, &error);
    if (!data) {
        if (error.isEmpty())
            return {StoreLoad::Missing, {}, path, {}};
        return refuse(error);
    }
    const StateParseResult result =
        ParseState(std::string_view(data->constData(), size_t(data->size())), nUnitSize, out);
    if (result.problem != StateProblem::None)
        return refuse(Describe(result));
    return {StoreLoad::Loaded, {}, path, {}};
}

bool CStateStore::Save(const MeterState& state, QString* error) const
{
    return WriteFileDurably(StatePath(), QByteArray::fromStdString(FormatState(state)), error);
}

bool CStateStore::AppendHistory(const ClosedPeriod& period, QString* error) const
{
    // Whatever is in the history's place that is not the user's own file goes
    // aside first, so the version line goes at the start of every new file.
    if (!ClearKeptPath(HistoryPath(), error))
        return false;
    const QFileInfo file(HistoryPath());
    const bool empty = !file.exists() || file.size() == 0;
    return AppendDurably(HistoryPath(), QByteArray::fromStdString(HistoryAppendText(period, empty)),
                         error);
}
