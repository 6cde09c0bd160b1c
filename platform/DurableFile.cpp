#include "DurableFile.h"

#include "PrivatePath.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

// Opens a kept file with flags (plus O_NOFOLLOW, O_NONBLOCK and O_CLOEXEC) and
// checks what it opened. -1 with errno set, or with why set when something
// other than a regular file of this user's is there.
int OpenKeptFile(const QByteArray& path, int flags, const char** why)
{
    *why = nullptr;
    // O_NONBLOCK: a FIFO opens at once (or fails) instead of waiting for a
    // writer or a reader. It means nothing for a regular file.
    const int fd = ::open(path.constData(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == ELOOP)
            *why = "is a symbolic link";
        return -1;
    }
    struct stat st
    {
    };
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return -1;
    }
    *why = WhyNotKeptFile(st);
    if (*why) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Makes room for a fresh file at path: a regular file of this user's left by
// an interrupted write is removed, anything else is moved aside.
bool ClearForFreshFile(const QByteArray& path, QString* error)
{
    struct stat st
    {
    };
    if (::lstat(path.constData(), &st) != 0)
        return errno == ENOENT;
    if (!WhyNotKeptFile(st))
        return ::unlink(path.constData()) == 0 || errno == ENOENT;
    return ClearKeptPath(QFile::decodeName(path), error);
}

void FlushFolder(const QString& folder)
{
    // A rename or a new name is only on disk once its folder is.
    const int dirFd =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

} // namespace

bool MakePrivateFolder(const QString& folder, QString* error)
{
    if (QDir().mkpath(folder)) {
        ::chmod(QFile::encodeName(folder).constData(), 0700);
        return true;
    }
    if (error)
        *error = QStringLiteral("cannot create the folder %1").arg(folder);
    return false;
}

bool ClearKeptPath(const QString& path, QString* error)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return errno == ENOENT ||
               (SetError(error, QStringLiteral("cannot check %1").arg(path)), false);
    const char* why = WhyNotKeptFile(st);
    if (!why)
        return true;
    const QString aside = MoveAside(path);
    if (aside.isEmpty()) {
        SetError(error, QStringLiteral("%1 %2 and cannot be moved aside").arg(path, why));
        return false;
    }
    qWarning("gavelstrand: %s %s; moved it to %s", qPrintable(path), why, qPrintable(aside));
    return true;
}

bool WriteFileDurably(const QString& path, const QByteArray& data, QString* error)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!MakePrivateFolder(folder, error))
        return false;
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temp = target + ".tmp";
    if (!ClearForFreshFile(temp, error))
        return false;
    // Made here and now: never an older file, never through a link.
    const int fd = ::open(temp.constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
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
    // Whatever is in the file's place is kept aside, not replaced unseen.
    if (!ClearKeptPath(path, error) || ::rename(temp.constData(), target.constData()) != 0) {
        if (error && error->isEmpty())
            SetError(error, QStringLiteral("cannot replace %1").arg(path));
        ::unlink(temp.constData());
        return false;
    }
    FlushFolder(folder);
    return true;
}

bool AppendDurably(const QString& path, const QByteArray& data, QString* error,
                   const QByteArray& headerIfNew)
{
    if (!MakePrivateFolder(QFileInfo(path).absolutePath(), error) || !ClearKeptPath(path, error))
        return false;
    const char* why = nullptr;
    const int fd = OpenKeptFile(QFile::encodeName(path), O_WRONLY | O_CREAT | O_APPEND, &why);
    if (fd < 0) {
        if (why) {
            if (error)
                *error = QStringLiteral("cannot open %1: it %2").arg(path, QLatin1String(why));
        } else {
            SetError(error, QStringLiteral("cannot open %1").arg(path));
        }
        return false;
    }
    struct stat opened
    {
    };
    const bool isNew = !headerIfNew.isEmpty() && ::fstat(fd, &opened) == 0 && opened.st_size == 0;
    const bool ok = (!isNew || WriteAll(fd, headerIfNew)) && WriteAll(fd, data) && ::fsync(fd) == 0;
    if (!ok)
        SetError(error, QStringLiteral("cannot write %1").arg(path));
    ::close(fd);
    return ok;
}

PieceRead ReadFileInPieces(const QString& path,
                           const std::function<void(const char* data, size_t size)>& take,
                           QString* error)
{
    if (error)
        error->clear();
    const char* why = nullptr;
    const int fd = OpenKeptFile(QFile::encodeName(path), O_RDONLY, &why);
    if (fd < 0) {
        if (why) {
            if (error)
                *error = QStringLiteral("cannot read %1: it %2").arg(path, QLatin1String(why));
        } else if (errno != ENOENT) {
            SetError(error, QStringLiteral("cannot read %1").arg(path));
        } else {
            return PieceRead::Missing;
        }
        return PieceRead::Failed;
    }
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            SetError(error, QStringLiteral("cannot read %1").arg(path));
            ::close(fd);
            return PieceRead::Failed;
        }
        if (n == 0)
            break;
        take(buffer.data(), size_t(n));
    }
    ::close(fd);
    return PieceRead::Read;
}

std::optional<QByteArray> ReadWholeFile(const QString& path, qint64 maxBytes, QString* error)
{
    QByteArray data;
    bool tooLarge = false;
    const PieceRead read = ReadFileInPieces(
        path,
        [&](const char* piece, size_t size) {
            if (tooLarge || data.size() + qint64(size) > maxBytes) {
                tooLarge = true;
                return;
            }
            data.append(piece, qsizetype(size));
        },
        error);
    if (read != PieceRead::Read)
        return std::nullopt;
    if (tooLarge) {
        if (error)
            *error = QStringLiteral("%1 is larger than %2 bytes").arg(path).arg(maxBytes);
        return std::nullopt;
    }
    return data;
}

QString MoveAside(const QString& path)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    const QByteArray from = QFile::encodeName(path);
    for (int n = 0; n < 100; ++n) {
        QString aside = path + QStringLiteral(".bad-") + stamp;
        if (n > 0)
            aside += QStringLiteral("-%1").arg(n);
        // The name itself moves, whatever it is; an existing name is never replaced.
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, QFile::encodeName(aside).constData(),
                        RENAME_NOREPLACE) == 0)
            return aside;
        if (errno != EEXIST)
            return QString();
    }
    return QString();
}
