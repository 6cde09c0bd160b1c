#pragma once

#include <QString>

#include <sys/socket.h>
#include <sys/un.h>

// The mark of a running copy, one per user session. The first copy holds it
// for as long as the process lives; the system drops it when the process ends,
// however it ends.
//
// With $XDG_RUNTIME_DIR set to a folder of this user that nobody else may
// write, it is an flock on "<name>.lock" there (a plain file of this user,
// writable by nobody else, never a link). Otherwise it is an abstract Unix
// socket named after the marker and the user id. Anybody may bind such a name:
// one held by a process that does not answer as this user counts as no copy
// running, and the socket moves to a name with a word only this user can read
// (see MarkerSecret). Whatever is not used is said on stderr.
//
// The holder listens on a Unix socket of this user's (the abstract socket
// itself, or "<name>.sock" beside the lock file) on which a later copy asks
// it to show its strip (see ShowRequests).
class SingleInstanceMarker
{
public:
    enum class State
    {
        None,          // not tried yet
        Held,          // this process holds the marker
        HeldElsewhere, // another copy of this user holds it
        Unavailable,   // could not be created for another reason
    };

    SingleInstanceMarker() = default;
    ~SingleInstanceMarker();
    SingleInstanceMarker(const SingleInstanceMarker&) = delete;
    SingleInstanceMarker& operator=(const SingleInstanceMarker&) = delete;

    // Tries to take the marker (again, unless already held) and tells the outcome.
    State TryAcquire(const QString& name);
    // True when this is the first copy, or when the marker cannot be made at
    // all (then the program runs anyway); false when another copy holds it.
    bool Acquire(const QString& name) { return TryAcquire(name) != State::HeldElsewhere; }

    State state() const { return m_state; }
    // The descriptor that keeps the marker, -1 when none (for inspection).
    int handle() const { return m_fd; }

    // Held: the listening socket on which later copies ask this one to show
    // its strip, -1 when there is none.
    int requestSocket() const;
    // HeldElsewhere: asks the holder to show its strip; true when it answered
    // within timeoutMs that it did.
    bool AskHolderToShow(int timeoutMs) const;
    // HeldElsewhere: sends the holder a request line (see AskRunningCopy) and
    // returns its answer, empty when none came.
    QByteArray AskHolder(const QByteArray& request, int timeoutMs) const;
    // HeldElsewhere: asks the holder to write its records; true when it
    // answered within timeoutMs that it did.
    bool AskHolderToSave(int timeoutMs) const;

private:
    State TryLockFile(const QString& directory, const QString& name);
    State TryBindSocket(const QString& name);
    void ListenBesideLock(const QByteArray& path);

    int m_fd = -1;
    int m_requestFd = -1; // the socket beside the lock file; the lock has none
    bool m_bySocket = false;
    // Where the holder listens, once it is known to be elsewhere.
    sockaddr_un m_holder{};
    socklen_t m_holderLength = 0;
    State m_state = State::None;
    bool m_said = false; // what could not be used was told on stderr
};
