#pragma once

#include <QByteArray>
#include <QObject>

#include <functional>
#include <sys/socket.h>
#include <sys/un.h>

class QSocketNotifier;

// A later copy of the program asks the running one to show its strip over a
// Unix stream socket: it sends "show\n", and the running copy answers
// "shown\n" once it has. Each side first makes sure that the other runs as
// the same user, so no other user's process can raise the strip or pose as
// the running copy. In the same way a later copy asks the running one to write
// its records now ("save\n", answered "saved\n" once they are written), so
// that `gavelstrand --usage` reads current files.

// True when the peer of a connected Unix socket runs as this user.
bool PeerIsThisUser(int fd);

// The asking side: true when the process listening at the address, one of
// this user's, answered within timeoutMs that it showed its strip.
bool AskToShow(const sockaddr_un& address, socklen_t length, int timeoutMs);
// The same for writing its records.
bool AskToSave(const sockaddr_un& address, socklen_t length, int timeoutMs);

// Any other request is one line ("<command> <argument>\n") answered with one
// line by the listener's command handler, as the running copy has done it.
// request is sent with its '\n' added; returns the answer without its '\n',
// empty when none came within timeoutMs.
QByteArray AskRunningCopy(const sockaddr_un& address, socklen_t length, const QByteArray& request,
                          int timeoutMs);

// The answering side: accepts on a listening socket (a copy of the descriptor
// is kept) and emits showRequested for every request of this user's copies.
// Connections of other users are closed at once and said on stderr; a
// connection that says nothing useful is closed after a few seconds.
class ShowRequestListener : public QObject
{
    Q_OBJECT

public:
    explicit ShowRequestListener(QObject* parent = nullptr);
    ~ShowRequestListener() override;

    // False when fd is no socket that can be listened on.
    bool Listen(int listeningFd);
    bool IsListening() const { return m_fd >= 0; }
    // Answers request lines other than "show" (without their '\n'); the
    // answer is sent with a '\n' added. Without a handler they are closed.
    using CommandHandler = std::function<QByteArray(const QByteArray& line)>;
    void SetCommandHandler(CommandHandler handler) { m_onCommand = std::move(handler); }

    static constexpr int kAnswerTimeoutMs = 5000;

signals:
    void showRequested();
    // Connected directly: the answer goes out once the slots have returned.
    void saveRequested();

private:
    void AcceptWaiting();

    int m_fd = -1;
    CommandHandler m_onCommand;
    QSocketNotifier* m_notifier = nullptr;
    int m_connections = 0;
    bool m_saidStranger = false; // said once: a stranger could fill stderr
};
