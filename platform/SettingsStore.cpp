#include "SettingsStore.h"

#include "DurableFile.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

#include <sys/stat.h>

namespace {

QString XdgFolder(const char* variable, const QString& fallbackUnderHome)
{
    const QString value = QFile::decodeName(qgetenv(variable));
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return value;
    return QDir::homePath() + QLatin1Char('/') + fallbackUnderHome;
}

const char* const kGroup = "meter";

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
    auto refuse = [this](const QString& reason) {
        return StoreLoad{StoreLoad::Refused, reason, MoveAside(m_path)};
    };
    QString error;
    // Reading it ourselves first catches what QSettings would pass over
    // quietly, or wait on: a FIFO, a link, another user's file.
    if (!ReadWholeFile(m_path, 64 * 1024, &error)) {
        if (error.isEmpty())
            return {};
        return refuse(error);
    }

    QSettings ini(m_path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        return refuse(QStringLiteral("not a settings file"));
    bool ok = false;
    const int version = ini.value(QStringLiteral("version")).toString().toInt(&ok);
    if (!ok)
        return refuse(QStringLiteral("not a settings file (no version)"));
    if (version > kVersion)
        return refuse(QStringLiteral("written by a newer version (%1)").arg(version));
    if (version < 1)
        return refuse(QStringLiteral("unknown version %1").arg(version));

    ini.beginGroup(QLatin1String(kGroup));
    QString bad;
    auto text = [&](const char* key) -> QString {
        const QVariant v = ini.value(QLatin1String(key));
        if (!v.isValid() && bad.isEmpty())
            bad = QStringLiteral("%1 is missing").arg(QLatin1String(key));
        return v.toString().trimmed();
    };
    auto integer = [&](const char* key) -> int32_t {
        const QString t = text(key);
        bool good = false;
        const int n = t.toInt(&good);
        if (!good && bad.isEmpty())
            bad = QStringLiteral("%1=%2 is not a whole number").arg(QLatin1String(key), t.left(40));
        return n;
    };
    auto flag = [&](const char* key) -> bool {
        const QString t = text(key);
        if (t != QLatin1String("true") && t != QLatin1String("false") && bad.isEmpty())
            bad = QStringLiteral("%1=%2 is neither true nor false")
                      .arg(QLatin1String(key), t.left(40));
        return t == QLatin1String("true");
    };

    MeterSettings s;
    s.nUnitSize = integer("unit_size");
    {
        const QString t = text("unit_fee");
        bool good = false;
        const double fee = t.toDouble(&good);
        if (!good && bad.isEmpty())
            bad = QStringLiteral("unit_fee=%1 is not a number").arg(t.left(40));
        // Beyond the float range the fee would be infinite: refused below.
        s.fUnitFee = static_cast<float>(fee);
    }
    s.nFeeMode = integer("fee_mode");
    s.nBaseUnits = integer("base_units");
    s.nBaseFee = integer("base_fee");
    s.nDirection = integer("direction");
    s.nTransparency = integer("transparency");
    s.bTopMost = flag("top_most") ? 1 : 0;
    s.nSpeed = integer("speed");
    s.bMeterVisible = flag("meter_visible") ? 1 : 0;
    s.nBillingDay = integer("billing_day");
    s.captureChoice.bIpv4 = flag("ipv4");
    s.captureChoice.bIpv6 = flag("ipv6");
    s.captureChoice.strInterface = text("interface").toStdString();
    ini.endGroup();
    if (!bad.isEmpty())
        return refuse(bad);
    const std::string invalid = FirstInvalidSetting(s);
    if (!invalid.empty())
        return refuse(QStringLiteral("%1 is out of range").arg(QString::fromStdString(invalid)));
    out = s;
    return {StoreLoad::Loaded, {}, {}};
}

bool CSettingsStore::Save(const MeterSettings& s, QString* error) const
{
    // Private like the state; QSettings reads the file before it writes, so
    // only a regular file of the user's may be there.
    if (!MakePrivateFolder(QFileInfo(m_path).absolutePath(), error) ||
        !ClearKeptPath(m_path, error))
        return false;
    QSettings ini(m_path, QSettings::IniFormat);
    ini.clear();
    ini.setValue(QStringLiteral("version"), kVersion);
    ini.beginGroup(QLatin1String(kGroup));
    ini.setValue(QStringLiteral("unit_size"), s.nUnitSize);
    // Nine significant digits bring every float back exactly.
    ini.setValue(QStringLiteral("unit_fee"), QString::number(double(s.fUnitFee), 'g', 9));
    ini.setValue(QStringLiteral("fee_mode"), s.nFeeMode);
    ini.setValue(QStringLiteral("base_units"), s.nBaseUnits);
    ini.setValue(QStringLiteral("base_fee"), s.nBaseFee);
    ini.setValue(QStringLiteral("direction"), s.nDirection);
    ini.setValue(QStringLiteral("transparency"), s.nTransparency);
    ini.setValue(QStringLiteral("top_most"), s.bTopMost != 0);
    ini.setValue(QStringLiteral("speed"), s.nSpeed);
    ini.setValue(QStringLiteral("meter_visible"), s.bMeterVisible != 0);
    ini.setValue(QStringLiteral("billing_day"), s.nBillingDay);
    ini.setValue(QStringLiteral("ipv4"), s.captureChoice.bIpv4);
    ini.setValue(QStringLiteral("ipv6"), s.captureChoice.bIpv6);
    ini.setValue(QStringLiteral("interface"), QString::fromStdString(s.captureChoice.strInterface));
    ini.endGroup();
    // QSettings writes through a temporary file that it renames into place.
    ini.sync();
    if (ini.status() != QSettings::NoError) {
        if (error)
            *error = QStringLiteral("cannot write %1").arg(m_path);
        return false;
    }
    // A new file gets the umask's permissions from QSettings.
    if (::chmod(QFile::encodeName(m_path).constData(), 0600) != 0) {
        if (error)
            *error = QStringLiteral("cannot make %1 private").arg(m_path);
        return false;
    }
    return true;
}
