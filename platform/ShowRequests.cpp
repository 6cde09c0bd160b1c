#include "ShowRequests.h"

#include <QByteArray>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

const QByteArray kRequest = "show\n";
const QByteArray kAnswer = "shown\n";
const QByteArray kSaveRequest = "save\n";
const QByteArray kSaveAnswer = "saved\n";
// Longer input is no request of ours.
constexpr int kMaxLine = 64;
// An answer to a command is a sentence for the user.
constexpr int kMaxAnswer = 4096;
// Connections served at once; more are turned away until some end.
constexpr int kMaxConnections = 16;

qint64 NowMs()
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Reads until a whole line has come, the peer closed or the time is up.
QByteArray ReadLine(int fd, int timeoutMs, int maxLine = kMaxLine)
{
    QByteArray line;
    const qint64 deadline = NowMs() + timeoutMs;
    while (!line.contains('\n') && line.size() <= maxLine) {
        const qint64 left = deadline - NowMs();
        if (left <= 0)
            break;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char buffer[kMaxLine];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            break;
        line.append(buffer, n);
    }
    return line;
}

// One accepted connection of this user's: reads the request, answers it, and
// goes (closing its descriptor) when done, on nonsense or after the timeout.
class RequestConnection : public QObject
{
public:
    RequestConnection(int fd, ShowRequestListener* listener, std::function<void()> onShow,
                      std::function<void()> onSave, ShowRequestListener::CommandHandler onCommand)
        : QObject(listener), m_fd(fd), m_onShow(std::move(onShow)), m_onSave(std::move(onSave)),
          m_onCommand(std::move(onCommand)),
          m_notifier(new QSocketNotifier(fd, QSocketNotifier::Read, this))
    {
        connect(m_notifier, &QSocketNotifier::activated, this, &RequestConnection::ReadSome);
        QTimer::singleShot(ShowRequestListener::kAnswerTimeoutMs, this, [this] { End(); });
    }
    ~RequestConnection() override
    {
        delete m_notifier;
        ::close(m_fd);
    }

private:
    void ReadSome()
    {
        char buffer[kMaxLine];
        const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            return;
        if (n <= 0) {
            End(); // closed, as by a copy that only looked who holds the marker
            return;
        }
        m_line.append(buffer, n);
        if (m_line == kRequest || m_line == kSaveRequest) {
            const bool save = m_line == kSaveRequest;
            (save ? m_onSave : m_onShow)();
            const QByteArray& answer = save ? kSaveAnswer : kAnswer;
            ::send(m_fd, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
            End();
        } else if (m_line.endsWith('\n') && m_line.count('\n') == 1 && m_onCommand) {
            const QByteArray answer = m_onCommand(m_line.chopped(1)) + '\n';
            ::send(m_fd, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
            End();
        } else if (m_line.contains('\n') || m_line.size() > kMaxLine) {
            End();
        }
    }

    void End()
    {
        m_notifier->setEnabled(false);
        deleteLater();
    }

    int m_fd;
    std::function<void()> m_onShow;
    std::function<void()> m_onSave;
    ShowRequestListener::CommandHandler m_onCommand;
    QSocketNotifier* m_notifier;
    QByteArray m_line;
};

} // namespace

bool PeerIsThisUser(int fd)
{
    ucred cred{};
    socklen_t length = sizeof cred;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length) == 0 && cred.uid == ::getuid();
}

namespace {

// Sends one request line to the copy at address and reads its one-line
// answer ('\n' included); empty when the peer is not this user's or nothing
// whole came within timeoutMs.
QByteArray Exchange(const sockaddr_un& address, socklen_t length, const QByteArray& request,
                    int timeoutMs, int maxAnswer)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return {};
    // Non-blocking: a holder whose queue is full is not waited for.
    const bool asked =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0 &&
        PeerIsThisUser(fd) &&
        ::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) == request.size();
    QByteArray answer = asked ? ReadLine(fd, timeoutMs, maxAnswer) : QByteArray();
    ::close(fd);
    return answer;
}

} // namespace

bool AskToShow(const sockaddr_un& address, socklen_t length, int timeoutMs)
{
    return Exchange(address, length, kRequest, timeoutMs, kMaxLine) == kAnswer;
}

bool AskToSave(const sockaddr_un& address, socklen_t length, int timeoutMs)
{
    return Exchange(address, length, kSaveRequest, timeoutMs, kMaxLine) == kSaveAnswer;
}

QByteArray AskRunningCopy(const sockaddr_un& address, socklen_t length, const QByteArray& request,
                          int timeoutMs)
{
    QByteArray answer = Exchange(address, length, request + '\n', timeoutMs, kMaxAnswer);
    if (!answer.endsWith('\n'))
        return {};
    answer.chop(1);
    return answer;
}

ShowRequestListener::ShowRequestListener(QObject* parent) : QObject(parent) {}

ShowRequestListener::~ShowRequestListener()
{
    // The connections are children: they close their own sockets.
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

bool ShowRequestListener::Listen(int listeningFd)
{
    if (m_fd >= 0 || listeningFd < 0)
        return false;
    int accepting = 0;
    socklen_t size = sizeof accepting;
    if (::getsockopt(listeningFd, SOL_SOCKET, SO_ACCEPTCONN, &accepting, &size) != 0 || !accepting)
        return false;
    m_fd = ::fcntl(listeningFd, F_DUPFD_CLOEXEC, 0);
    if (m_fd < 0)
        return false;
    // The copy shares its flags with the marker's descriptor; nothing else
    // reads from that one, so accepting without blocking is safe for both.
    ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ShowRequestListener::AcceptWaiting);
    return true;
}

void ShowRequestListener::AcceptWaiting()
{
    for (;;) {
        const int fd = ::accept4(m_fd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR)
                continue;
            return; // nothing more waiting (or the peer gave up meanwhile)
        }
        if (!PeerIsThisUser(fd)) {
            ucred cred{};
            socklen_t length = sizeof cred;
            ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &length);
            if (!m_saidStranger)
                std::fprintf(stderr,
                             "gavelstrand: refused a connection of another user (uid %u) on "
                             "the single-instance socket\n",
                             unsigned(cred.uid));
            m_saidStranger = true;
            ::close(fd);
            continue;
        }
        if (m_connections >= kMaxConnections) {
            ::close(fd);
            continue;
        }
        ++m_connections;
        auto* connection = new RequestConnection(
            fd, this, [this] { emit showRequested(); }, [this] { emit saveRequested(); },
            m_onCommand);
        connect(connection, &QObject::destroyed, this, [this] { --m_connections; });
    }
}
