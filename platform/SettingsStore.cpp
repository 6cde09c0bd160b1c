/*
 * Finds the config and state folders by XDG rules and loads and saves the settings file. Load
 * reads at most kMaxSettingsBytes and parses them. It returns Missing, Refused, Newer or Loaded; a
 * refused file is moved aside unless LeaveRefusedInPlace was called. Save formats the settings and
 * writes them through WriteFileDurably.
 */
#include "SettingsStore.h"

#include "DurableFile.h"
#include "SettingsText.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

QString XdgFolder(const char* variable, const QString& fallbackUnderHome)
{
    const QString value = QFile::decodeName(qgetenv(variable));
    // An unset, empty or relative variable is ignored, and the folder falls back under the home
    // directory.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return value;
    return QDir::homePath() + QLatin1Char('/') + fallbackUnderHome;
}

// Far more than a settings file ever needs; anything bigger is not ours.
constexpr qint64 kMaxSettingsBytes = 64 * 1024;

} // namespace

QString ConfigFolder()
{
    // Qt follows XDG_CONFIG_HOME here; it has no state location before 6.7.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/gavelstrand");
}

QString StateFolder()
{
    return XdgFolder("XDG_STATE_HOME", QStringLiteral(".local/state")) +
           QStringLiteral("/gavelstrand");
}

CSettingsStore::CSettingsStore(QString path) : m_path(std::move(path)) {}

QString CSettingsStore::DefaultPath()
{
    return ConfigFolder() + QStringLiteral("/settings.ini");
}

StoreLoad CSettingsStore::Load(MeterSettings& out) const
{
    const std::string path = m_path.toStdString();
    // The file is moved aside only when a refusal is built, and only while m_bMoveRefusedAside is
    // set; otherwise the moved-to path stays empty.
    auto refuse = [&](const std::string& reason) {
        return StoreLoad{StoreLoad::Refused, reason, path,
                         m_bMoveRefusedAside ? MoveAside(m_path).toStdString() : std::string()};
    };
    QString error;
    const std::optional<QByteArray> data = ReadWholeFile(m_path, kMaxSettingsBytes, &error);
    if (!data) {
        // No data and no error text is reported as Missing; any error text means the file was
        // there but refused.
        if (error.isEmpty())
            return {StoreLoad::Missing, {}, path, {}};
        return refuse(error.toStdString());
    }
    bool newer = false;
    const std::string problem =
        ParseSettings(std::string_view(data->constData(), size_t(data->size())), out, &newer);
    if (newer) // another version's file: left as it is, and never written
        return {StoreLoad::Newer, problem, path, {}};
    // A parse problem refuses the file even though out may already hold parsed values.
    if (!problem.empty())
        return refuse(problem);
    return {StoreLoad::Loaded, {}, path, {}};
}

bool CSettingsStore::Save(const MeterSettings& s, QString* error) const
{
    return WriteFileDurably(m_path, QByteArray::fromStdString(FormatSettings(s)), error);
}
