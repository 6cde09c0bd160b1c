#include "SingleInstance.h"

#include "MarkerSecret.h"
#include "PrivatePath.h"
#include "ShowRequests.h"

#include <QByteArray>
#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

namespace {

void Complain(bool quiet, const char* what, const QByteArray& detail, const char* why)
{
    if (!quiet)
        std::fprintf(stderr,
                     "gavelstrand: %s %s %s; the single-instance check uses a socket instead\n",
                     what, detail.constData(), why);
}

// The address of a socket file; false when the path does not fit.
bool PathAddress(const QByteArray& path, sockaddr_un& addr, socklen_t& length)
{
    addr = sockaddr_un{};
    addr.sun_family = AF_UNIX;
    if (std::size_t(path.size()) >= sizeof addr.sun_path)
        return false;
    std::memcpy(addr.sun_path, path.constData(), std::size_t(path.size()));
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1);
    return true;
}

QByteArray RequestSocketPath(const QByteArray& lockPath)
{
    return lockPath.left(lockPath.size() - int(qstrlen(".lock"))) + ".sock";
}

} // namespace

SingleInstanceMarker::~SingleInstanceMarker()
{
    // The marker normally lives until the process ends; a marker object that
    // goes away earlier gives it up. The socket beside the lock goes while
    // the lock is still held, so it cannot be a later holder's.
    if (m_requestFd >= 0) {
        sockaddr_un addr{};
        socklen_t length = sizeof addr;
        if (::getsockname(m_requestFd, reinterpret_cast<sockaddr*>(&addr), &length) == 0 &&
            addr.sun_path[0] != '\0')
            ::unlink(addr.sun_path);
        ::close(m_requestFd);
    }
    if (m_fd >= 0)
        ::close(m_fd);
}

int SingleInstanceMarker::requestSocket() const
{
    if (m_state != State::Held)
        return -1;
    return m_bySocket ? m_fd : m_requestFd;
}

bool SingleInstanceMarker::AskHolderToShow(int timeoutMs) const
{
    return m_state == State::HeldElsewhere && m_holderLength != 0 &&
           AskToShow(m_holder, m_holderLength, timeoutMs);
}

QByteArray SingleInstanceMarker::AskHolder(const QByteArray& request, int timeoutMs) const
{
    if (m_state != State::HeldElsewhere || m_holderLength == 0)
        return {};
    return AskRunningCopy(m_holder, m_holderLength, request, timeoutMs);
}

bool SingleInstanceMarker::AskHolderToSave(int timeoutMs) const
{
    return m_state == State::HeldElsewhere && m_holderLength != 0 &&
           AskToSave(m_holder, m_holderLength, timeoutMs);
}

void SingleInstanceMarker::ListenBesideLock(const QByteArray& lockPath)
{
    const QByteArray path = RequestSocketPath(lockPath);
    sockaddr_un addr{};
    socklen_t length = 0;
    const char* why = nullptr;
    if (!PathAddress(path, addr, length)) {
        why = "is too long for a socket";
    } else {
        // Only the lock's holder comes here: a socket left behind by a copy
        // that was killed is its to replace.
        ::unlink(path.constData());
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), length) == 0 &&
            ::listen(fd, 16) == 0)
            m_requestFd = fd;
        else {
            why = std::strerror(errno);
            if (fd >= 0)
                ::close(fd);
        }
    }
    if (why)
        std::fprintf(stderr,
                     "gavelstrand: the socket %s %s; a later start cannot bring this copy's "
                     "strip forward\n",
                     path.constData(), why);
}

SingleInstanceMarker::State SingleInstanceMarker::TryAcquire(const QString& name)
{
    if (m_state == State::Held)
        return m_state;

    // $XDG_RUNTIME_DIR should be the user's own, mode 0700. A shared or foreign
    // folder (or a foreign file in it) could let another user hold the marker,
    // so it is then not used at all.
    const QByteArray runtimeDir = qgetenv("XDG_RUNTIME_DIR");
    State result = State::Unavailable;
    if (!runtimeDir.isEmpty() && QDir::isAbsolutePath(QString::fromLocal8Bit(runtimeDir))) {
        struct stat st
        {
        };
        const char* why = nullptr;
        if (::stat(runtimeDir.constData(), &st) != 0)
            why = "cannot be read";
        else if (!S_ISDIR(st.st_mode))
            why = "is not a folder";
        else
            why = WhyNotPrivate(st);
        if (why)
            Complain(m_said, "the runtime folder", runtimeDir, why);
        else
            result = TryLockFile(QString::fromLocal8Bit(runtimeDir), name);
    }
    if (result == State::Unavailable)
        result = TryBindSocket(name);
    m_state = result;
    // Later attempts meet the same folders and names: said once is enough.
    m_said = true;
    return m_state;
}

SingleInstanceMarker::State SingleInstanceMarker::TryLockFile(const QString& directory,
                                                              const QString& name)
{
    const QByteArray path = QFile::encodeName(directory + QLatin1Char('/') + name + ".lock");
    // No link is followed and nothing but a plain file of this user, writable
    // by nobody else, is locked: checked on the open file, not on the name.
    const int fd = ::open(path.constData(),
                          O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY | O_NONBLOCK, 0600);
    if (fd < 0) {
        const int err = errno;
        if (err == ELOOP)
            Complain(m_said, "the lock file", path, "is a symbolic link");
        else if (err != EMFILE && err != ENFILE)
            Complain(m_said, "the lock file", path, std::strerror(err));
        return State::Unavailable;
    }
    struct stat st
    {
    };
    const char* why = nullptr;
    if (::fstat(fd, &st) != 0)
        why = "cannot be read";
    else if (!S_ISREG(st.st_mode))
        why = "is not a plain file";
    else
        why = WhyNotPrivate(st);
    if (why) {
        Complain(m_said, "the lock file", path, why);
        ::close(fd);
        return State::Unavailable;
    }

    int rc;
    do
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        m_fd = fd;
        ListenBesideLock(path);
        return State::Held;
    }
    const int err = errno;
    ::close(fd);
    if (err != EWOULDBLOCK)
        return State::Unavailable;
    if (!PathAddress(RequestSocketPath(path), m_holder, m_holderLength))
        m_holderLength = 0;
    return State::HeldElsewhere;
}

namespace {

// "\0<name>-<uid>[-<word>]": the abstract namespace has no file to leave
// behind and the name disappears with the last descriptor.
sockaddr_un AbstractAddress(const QString& name, const QByteArray& word, socklen_t& length)
{
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    QByteArray id = (name + QLatin1Char('-') + QString::number(::getuid())).toUtf8();
    if (!word.isEmpty())
        id += '-' + word;
    const std::size_t n = std::min<std::size_t>(id.size(), sizeof(addr.sun_path) - 1);
    std::memcpy(addr.sun_path + 1, id.constData(), n);
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
    return addr;
}

enum class Answer
{
    Mine,    // a process of this user listens on the name
    NotMine, // another user's process does, or nobody answers
};

// Abstract names carry no permissions: anybody may bind any name. Only a
// holder that answers as this user is a copy of ours.
Answer WhoHolds(const sockaddr_un& addr, socklen_t length)
{
    // A copy that has just bound its name listens a moment later: a refusal
    // is asked again a few times before it counts.
    constexpr int kTries = 3;
    for (int attempt = 0; attempt < kTries; ++attempt) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0)
            break;
        const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), length) == 0;
        const int err = errno;
        const bool mine = connected && PeerIsThisUser(fd);
        ::close(fd);
        if (connected)
            return mine ? Answer::Mine : Answer::NotMine;
        if (err != ECONNREFUSED)
            break;
        const timespec pause{0, 20 * 1000 * 1000};
        ::nanosleep(&pause, nullptr);
    }
    return Answer::NotMine;
}

enum class Outcome
{
    Bound,    // fd holds the name now
    Ours,     // a copy of this user holds it
    Stranger, // someone else holds it
    Failed,   // no socket
};

Outcome BindName(const QString& name, const QByteArray& word, int& fd)
{
    socklen_t length = 0;
    const sockaddr_un addr = AbstractAddress(name, word, length);
    fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return Outcome::Failed;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&addr), length) == 0) {
        // Listening lets a later copy ask who holds the name, and ask it to
        // show its strip. Until the program accepts, each later copy leaves
        // one entry, so the queue is made long.
        ::listen(fd, SOMAXCONN);
        return Outcome::Bound;
    }
    const int err = errno;
    ::close(fd);
    fd = -1;
    if (err != EADDRINUSE)
        return Outcome::Failed;
    return WhoHolds(addr, length) == Answer::Mine ? Outcome::Ours : Outcome::Stranger;
}

} // namespace

SingleInstanceMarker::State SingleInstanceMarker::TryBindSocket(const QString& name)
{
    // Binds the name with this word; a copy of ours found there is where a
    // request to show the strip goes.
    auto bindName = [&](const QByteArray& word) {
        const Outcome outcome = BindName(name, word, m_fd);
        if (outcome == Outcome::Ours)
            m_holder = AbstractAddress(name, word, m_holderLength);
        return outcome;
    };

    // A copy that had to move to the private name is looked for there first.
    const MarkerSecret secret(name);
    QByteArray word = secret.Read();
    if (!word.isEmpty()) {
        socklen_t length = 0;
        const sockaddr_un addr = AbstractAddress(name, word, length);
        if (WhoHolds(addr, length) == Answer::Mine) {
            m_holder = addr;
            m_holderLength = length;
            return State::HeldElsewhere;
        }
    }

    Outcome outcome = bindName({});
    if (outcome == Outcome::Stranger) {
        // Taken by someone else: a name with a word only this user knows.
        // Strangers may see a name while it is in use and take it later, so a
        // private name found taken gets a new word.
        if (word.isEmpty())
            word = secret.Renew();
        if (!word.isEmpty())
            outcome = bindName(word);
        if (outcome == Outcome::Stranger && !(word = secret.Renew()).isEmpty())
            outcome = bindName(word);
        if (!m_said)
            std::fprintf(
                stderr,
                "gavelstrand: the name of the single-instance socket is taken by a process "
                "that is not a copy of this user's; %s\n",
                outcome == Outcome::Stranger
                    ? "starting without the check (no private cache folder for a name of "
                      "its own)"
                    : "using a name of its own instead");
    }
    switch (outcome) {
    case Outcome::Bound:
        m_bySocket = true;
        return State::Held;
    case Outcome::Ours:
        return State::HeldElsewhere;
    default:
        return State::Unavailable;
    }
}
