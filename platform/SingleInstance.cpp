#include "SingleInstance.h"

#include "MarkerSecret.h"
#include "PrivatePath.h"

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

} // namespace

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
        return State::Held;
    }
    const int err = errno;
    ::close(fd);
    return err == EWOULDBLOCK ? State::HeldElsewhere : State::Unavailable;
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
        ucred cred{};
        socklen_t len = sizeof cred;
        const bool known = connected && ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0;
        ::close(fd);
        if (known)
            return cred.uid == ::getuid() ? Answer::Mine : Answer::NotMine;
        if (connected || err != ECONNREFUSED)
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
        // Listening lets a later copy ask who holds the name. Nobody accepts:
        // each later copy leaves one entry, so the queue is made long.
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
    // A copy that had to move to the private name is looked for there first.
    const MarkerSecret secret(name);
    QByteArray word = secret.Read();
    if (!word.isEmpty()) {
        socklen_t length = 0;
        const sockaddr_un addr = AbstractAddress(name, word, length);
        if (WhoHolds(addr, length) == Answer::Mine)
            return State::HeldElsewhere;
    }

    Outcome outcome = BindName(name, {}, m_fd);
    if (outcome == Outcome::Stranger) {
        // Taken by someone else: a name with a word only this user knows.
        // Strangers may see a name while it is in use and take it later, so a
        // private name found taken gets a new word.
        if (word.isEmpty())
            word = secret.Renew();
        if (!word.isEmpty())
            outcome = BindName(name, word, m_fd);
        if (outcome == Outcome::Stranger && !(word = secret.Renew()).isEmpty())
            outcome = BindName(name, word, m_fd);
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
        return State::Held;
    case Outcome::Ours:
        return State::HeldElsewhere;
    default:
        return State::Unavailable;
    }
}
