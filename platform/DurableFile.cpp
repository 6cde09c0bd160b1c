/*
 * Reads, replaces, appends to and moves the program's kept files with plain POSIX calls, and
 * refuses anything at a kept path that WhyNotKeptFile rejects. Reads go through OpenKeptFile and
 * ReadInPieces, which Read wraps with a size limit. Replace writes a freshly created temporary
 * file beside the target, flushes it, renames it over the target and then flushes the folder.
 * Append writes an optional header to an empty file before the data and flushes it. Replace and
 * Append first create the private folder through MakePrivateFolder, and the rest builds the config
 * and state paths.
 */
#include "DurableFile.h"

#include "PrivatePath.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

std::string WithErrno(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    // Example: "/a/b.tsv" gives "/a", "/b.tsv" gives "/" rather than an empty string, and "b.tsv"
    // gives ".".
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash ? slash : 1);
}

bool WriteAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        // A write interrupted by a signal is retried, and a zero count is treated as a failure so
        // the loop cannot spin.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data.remove_prefix(size_t(n));
    }
    return true;
}

// Opens a kept file with flags (plus O_NOFOLLOW, O_NONBLOCK and O_CLOEXEC) and
// checks what it opened. -1 with errno set, or with why set when something
// other than a regular file of this user's is there.
int OpenKeptFile(const std::string& path, int flags, const char** why)
{
    *why = nullptr;
    // O_NONBLOCK: a FIFO opens at once (or fails) instead of waiting for a
    // writer or a reader. It means nothing for a regular file.
    const int fd = ::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        // O_NOFOLLOW turns a final symbolic link into ELOOP, which is reported as a link. Other
        // errors leave why null and errno set for the caller.
        if (errno == ELOOP)
            *why = "is a symbolic link";
        return -1;
    }
    struct stat st
    {
    };
    // The check runs on the opened descriptor, so it judges the very file that will be read or
    // written, not one found by a separate stat.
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

bool MakeFolderOf(const std::string& path, std::string& error)
{
    QString why;
    if (MakePrivateFolder(QFile::decodeName(QByteArray::fromStdString(FolderOf(path))), &why))
        return true;
    error = why.toStdString();
    return false;
}

void FlushFolder(const std::string& folder)
{
    // A rename or a new name is only on disk once its folder is.
    const int dirFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Failing to open or flush the folder is ignored, because the rename has already succeeded by
    // then.
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
}

QString XdgFolder(const char* variable, const QString& fallbackUnderHome)
{
    const QString value = QFile::decodeName(qgetenv(variable));
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return value;
    return QDir::homePath() + QLatin1Char('/') + fallbackUnderHome;
}

std::string Encoded(const QString& path)
{
    return QFile::encodeName(path).toStdString();
}

} // namespace

KeptRead CDurableFiles::ReadInPieces(const std::string& path,
                                     const std::function<void(std::string_view)>& take)
{
    KeptRead result;
    const char* why = nullptr;
    const int fd = OpenKeptFile(path, O_RDONLY, &why);
    // A missing file (ENOENT) is no failure: the result comes back with its default outcome and no
    // error.
    if (fd < 0) {
        if (why) {
            result.outcome = KeptRead::Failed;
            result.error = "cannot read " + path + ": it " + why;
        } else if (errno != ENOENT) {
            result.outcome = KeptRead::Failed;
            result.error = WithErrno("cannot read " + path);
        }
        return result;
    }
    // Pieces of 64 KiB go to take as they are read, so a large file is never held whole here.
    std::vector<char> buffer(64 * 1024);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result.outcome = KeptRead::Failed;
            result.error = WithErrno("cannot read " + path);
            ::close(fd);
            return result;
        }
        if (n == 0)
            break;
        take(std::string_view(buffer.data(), size_t(n)));
    }
    ::close(fd);
    result.outcome = KeptRead::Read;
    return result;
}

KeptRead CDurableFiles::Read(const std::string& path, size_t maxBytes)
{
    std::string data;
    bool tooLarge = false;
    // Once the limit is crossed, the rest of the file is still read but dropped. With a limit of
    // 100000 bytes and two 65536-byte pieces, the second piece trips it and the file is reported
    // as too large.
    KeptRead result = ReadInPieces(path, [&](std::string_view piece) {
        if (tooLarge || data.size() + piece.size() > maxBytes) {
            tooLarge = true;
            return;
        }
        data.append(piece);
    });
    if (result.outcome != KeptRead::Read)
        return result;
    if (tooLarge) {
        result.outcome = KeptRead::Failed;
        result.error = path + " is larger than " + std::to_string(maxBytes) + " bytes";
        return result;
    }
    result.data = std::move(data);
    return result;
}

std::string CDurableFiles::WhyNotKept(const std::string& path)
{
    struct stat st
    {
    };
    // A missing name, or one lstat cannot reach, gives an empty reason, just like a proper kept
    // file. lstat does not follow a link, so a link is judged as a link.
    if (::lstat(path.c_str(), &st) != 0)
        return {};
    const char* why = WhyNotKeptFile(st);
    return why ? why : std::string();
}

bool CDurableFiles::Replace(const std::string& path, std::string_view data, std::string& error)
{
    if (!MakeFolderOf(path, error))
        return false;
    const std::string temp = path + ".tmp";
    // A temporary file an interrupted write left is the user's own: gone.
    // Anything else there has been moved aside by the keeping layer.
    if (WhyNotKept(temp).empty() && ::unlink(temp.c_str()) != 0 && errno != ENOENT) {
        error = WithErrno("cannot remove " + temp);
        return false;
    }
    // Made here and now: never an older file, never through a link.
    const int fd = ::open(temp.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = WithErrno("cannot create " + temp);
        return false;
    }
    // The flush comes before the rename; otherwise a crash could leave the name pointing at
    // contents that never reached the disk.
    if (!WriteAll(fd, data) || ::fsync(fd) != 0) {
        error = WithErrno("cannot write " + temp);
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    }
    ::close(fd);
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        error = WithErrno("cannot replace " + path);
        ::unlink(temp.c_str());
        return false;
    }
    FlushFolder(FolderOf(path));
    return true;
}

bool CDurableFiles::Append(const std::string& path, std::string_view data,
                           std::string_view headerIfNew, std::string& error)
{
    if (!MakeFolderOf(path, error))
        return false;
    const char* why = nullptr;
    const int fd = OpenKeptFile(path, O_WRONLY | O_CREAT | O_APPEND, &why);
    if (fd < 0) {
        error = why ? "cannot open " + path + ": it " + why : WithErrno("cannot open " + path);
        return false;
    }
    struct stat opened
    {
    };
    // The header goes in only when the file is empty as opened; an existing file, or a failed
    // fstat, gets just the data.
    const bool isNew = !headerIfNew.empty() && ::fstat(fd, &opened) == 0 && opened.st_size == 0;
    // The data is written only after the header succeeded, and the flush happens only after both.
    const bool ok = (!isNew || WriteAll(fd, headerIfNew)) && WriteAll(fd, data) && ::fsync(fd) == 0;
    if (!ok)
        error = WithErrno("cannot write " + path);
    ::close(fd);
    return ok;
}

KeptMove CDurableFiles::Move(const std::string& from, const std::string& to, std::string& error)
{
    // The name itself moves, whatever it is; an existing name is never replaced.
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return KeptMove::Moved;
    if (errno == EEXIST)
        return KeptMove::Taken;
    error = std::strerror(errno);
    return KeptMove::Failed;
}

std::string CDurableFiles::Stamp()
{
    // Local time to the second, so two calls within one second give the same stamp.
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss")).toStdString();
}

IKeptBytes& DiskFiles()
{
    static CDurableFiles files;
    return files;
}

QString ConfigFolder()
{
    // Qt follows XDG_CONFIG_HOME here; it has no state location before 6.7.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/gavelstrand");
}

QString StateFolder()
{
    // A relative or empty XDG_STATE_HOME falls back to .local/state under the home folder.
    return XdgFolder("XDG_STATE_HOME", QStringLiteral(".local/state")) +
           QStringLiteral("/gavelstrand");
}

KeptPaths DefaultKeptPaths()
{
    const std::string state = Encoded(StateFolder());
    return {Encoded(ConfigFolder()) + "/settings.ini", state + "/state", state + "/history.tsv",
            state + "/usage.tsv", state + "/apps.tsv"};
}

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
