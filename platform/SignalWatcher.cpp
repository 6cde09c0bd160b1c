/*
 * A self-pipe: the constructor makes a non-blocking pipe, publishes its write end in g_writeFd and
 * installs OnSignal for the three signals. OnSignal writes one byte per signal; OnReadable, run by
 * the notifier on the event loop, drains the pipe and emits one terminationRequested per byte. The
 * destructor restores default handling before clearing g_writeFd.
 */
#include "SignalWatcher.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int g_writeFd = -1;
const int kSignals[] = {SIGTERM, SIGINT, SIGHUP};

void OnSignal(int number)
{
    // errno is restored afterwards because write may change it under the code the signal
    // interrupted.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(number);
    // Nothing can be done about a full pipe here: a byte already waits then.
    const ssize_t written = g_writeFd >= 0 ? ::write(g_writeFd, &byte, 1) : 0;
    (void)written;
    errno = saved;
}

} // namespace

CSignalWatcher::CSignalWatcher(QObject* parent) : QObject(parent)
{
    if (::pipe2(m_fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    g_writeFd = m_fds[1];
    m_notifier = new QSocketNotifier(m_fds[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &CSignalWatcher::OnReadable);
    struct sigaction action = {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART lets system calls interrupted by these signals resume instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    for (int number : kSignals)
        ::sigaction(number, &action, nullptr);
}

CSignalWatcher::~CSignalWatcher()
{
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int number : kSignals)
        ::sigaction(number, &action, nullptr);
    g_writeFd = -1;
    delete m_notifier;
    for (int fd : m_fds)
        if (fd >= 0)
            ::close(fd);
}

void CSignalWatcher::OnReadable()
{
    unsigned char byte = 0;
    while (::read(m_fds[0], &byte, 1) == 1)
        emit terminationRequested(byte);
}
