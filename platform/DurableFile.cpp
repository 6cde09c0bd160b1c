#include "DurableFile.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void SetError(QString* error, const QString& what)
{
    if (error)
        *error = what + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

bool WriteAll(int fd, const QByteArray& data)
{
    const char* p = data.constData();
    qint64 left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, static_cast<size_t>(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        p += n;
        left -= n;
    }
    return true;
}

bool MakeFolder(const QString& folder, QString* error)
{
    if (QDir().mkpath(folder)) {
        ::chmod(QFile::encodeName(folder).constData(), 0700);
        return true;
    }
    if (error)
        *error = QStringLiteral("cannot create the folder %1").arg(folder);
    return false;
}

} // namespace

bool WriteFileDurably(const QString& path, const QByteArray& data, QString* error)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!MakeFolder(folder, error))
        return false;
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temp = target + ".tmp";
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        SetError(error, QStringLiteral("cannot create %1").arg(QFile::decodeName(temp)));
        return false;
    }
    if (!WriteAll(fd, data) || ::fsync(fd) != 0) {
        SetError(error, QStringLiteral("cannot write %1").arg(QFile::decodeName(temp)));
        ::close(fd);
        ::unlink(temp.constData());
        return false;
    }
    ::close(fd);
    if (::rename(temp.constData(), target.constData()) != 0) {
        SetError(error, QStringLiteral("cannot replace %1").arg(path));
        ::unlink(temp.constData());
        return false;
    }
    // The rename itself is only on disk once the folder is.
    const int dirFd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return true;
}

bool AppendDurably(const QString& path, const QByteArray& data, QString* error)
{
    if (!MakeFolder(QFileInfo(path).absolutePath(), error))
        return false;
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        SetError(error, QStringLiteral("cannot open %1").arg(path));
        return false;
    }
    const bool ok = WriteAll(fd, data) && ::fsync(fd) == 0;
    if (!ok)
        SetError(error, QStringLiteral("cannot write %1").arg(path));
    ::close(fd);
    return ok;
}

std::optional<QByteArray> ReadWholeFile(const QString& path, qint64 maxBytes, QString* error)
{
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return std::nullopt;
    }
    QByteArray data = file.read(maxBytes + 1);
    if (data.size() > maxBytes) {
        if (error)
            *error = QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(maxBytes);
        return std::nullopt;
    }
    if (error)
        error->clear();
    return data;
}

QString MoveAside(const QString& path)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString aside = path + QStringLiteral(".bad-") + stamp;
    for (int n = 1; QFileInfo::exists(aside); ++n)
        aside = path + QStringLiteral(".bad-") + stamp + QStringLiteral("-%1").arg(n);
    return QFile::rename(path, aside) ? aside : QString();
}
