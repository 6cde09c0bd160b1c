#include "SingleInstance.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

SingleInstanceMarker::~SingleInstanceMarker()
{
    // The marker normally lives until the process ends; a marker object that
    // goes away earlier gives it up.
    if (m_fd >= 0)
        ::close(m_fd);
}

SingleInstanceMarker::State SingleInstanceMarker::TryAcquire(const QString& name)
{
    if (m_state == State::Held)
        return m_state;

    // $XDG_RUNTIME_DIR is owned by the user and mode 0700, so no other user
    // can plant or hold a file there.
    const QByteArray runtimeDir = qgetenv("XDG_RUNTIME_DIR");
    State result = State::Unavailable;
    if (!runtimeDir.isEmpty() && QDir::isAbsolutePath(QString::fromLocal8Bit(runtimeDir)))
        result = TryLockFile(QString::fromLocal8Bit(runtimeDir), name);
    if (result == State::Unavailable)
        result = TryBindSocket(name);
    m_state = result;
    return m_state;
}

SingleInstanceMarker::State SingleInstanceMarker::TryLockFile(const QString& directory,
                                                              const QString& name)
{
    const QByteArray path = QFile::encodeName(directory + QLatin1Char('/') + name + ".lock");
    const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return State::Unavailable;
    int rc;
    do
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        m_fd = fd;
        return State::Held;
    }
    const int err = errno;
    ::close(fd);
    return err == EWOULDBLOCK ? State::HeldElsewhere : State::Unavailable;
}

namespace {

// "\0<name>-<uid>": the abstract namespace has no file to leave behind and the
// name disappears with the last descriptor.
sockaddr_un AbstractAddress(const QString& name, socklen_t& length)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray id = (name + QLatin1Char('-') + QString::number(::getuid())).toUtf8();
    const std::size_t n = std::min<std::size_t>(id.size(), sizeof(addr.sun_path) - 1);
    std::memcpy(addr.sun_path + 1, id.constData(), n);
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
    return addr;
}

// Abstract names carry no permissions: only treat the marker as another copy
// when its holder runs as this user. Anybody else's socket is not ours to obey.
bool HeldBySameUser(const sockaddr_un& addr, socklen_t length)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return true;
    bool same = true;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), length) == 0) {
        ucred cred{};
        socklen_t len = sizeof cred;
        if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0)
            same = cred.uid == ::getuid();
    }
    // A full backlog (EAGAIN) or any other refusal: someone holds the name and
    // we cannot tell who; stay on the safe side and count it as a copy.
    ::close(fd);
    return same;
}

} // namespace

SingleInstanceMarker::State SingleInstanceMarker::TryBindSocket(const QString& name)
{
    socklen_t length = 0;
    const sockaddr_un addr = AbstractAddress(name, length);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return State::Unavailable;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), length) == 0) {
        // Listening lets a later copy ask who holds the name.
        ::listen(fd, 1);
        m_fd = fd;
        return State::Held;
    }
    const int err = errno;
    ::close(fd);
    if (err != EADDRINUSE)
        return State::Unavailable;
    return HeldBySameUser(addr, length) ? State::HeldElsewhere : State::Unavailable;
}
