/*
 * Turns SIGTERM, SIGHUP and SIGINT into received() signals. A handler writes each signal number as
 * one byte to a socket pair, and a notifier on the owning thread reads the bytes back. A global
 * writer descriptor ties the handler to the latest instance; the destructor restores the previous
 * handlers and writer.
 */
#include "core/startup/TerminationSignals.h"

#include <QDebug>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace core {

namespace {

// The write end the handler uses; -1 drops signals.
std::atomic<int> signalWriter{-1};

// Only what is safe in a signal handler: one write, errno kept.
void onSignal(int signalNumber)
{
    const int savedErrno = errno;
    const int writer = signalWriter.load();
    if (writer >= 0) {
        const unsigned char number = static_cast<unsigned char>(signalNumber);
        [[maybe_unused]] const ssize_t written = ::write(writer, &number, 1);
    }
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(QObject *parent) : QObject(parent)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, m_pair) != 0) {
        qWarning("sinais de término: socketpair falhou (%d); SIGTERM, SIGHUP e SIGINT encerram sem o fechamento",
                 errno);
        // Without the pair no handlers are installed, and the destructor sees m_pair[0] < 0 and
        // undoes nothing.
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(m_pair[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TerminationSignals::readSignals);
    // The writer is published before the handlers are installed, so a signal that arrives in
    // between is not dropped.
    m_previousWriter = signalWriter.exchange(m_pair[1]);

    struct sigaction action = {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &m_previousTerm);
    ::sigaction(SIGHUP, &action, &m_previousHup);
    ::sigaction(SIGINT, &action, &m_previousInt);
}

TerminationSignals::~TerminationSignals()
{
    if (m_pair[0] < 0)
        return;
    ::sigaction(SIGTERM, &m_previousTerm, nullptr);
    ::sigaction(SIGHUP, &m_previousHup, nullptr);
    ::sigaction(SIGINT, &m_previousInt, nullptr);
    signalWriter.store(m_previousWriter);
    m_notifier.reset();
    ::close(m_pair[0]);
    ::close(m_pair[1]);
}

void TerminationSignals::readSignals()
{
    unsigned char numbers[16];
    ssize_t got = 0;
    // The read end is non-blocking, so the loop drains every queued byte and stops once read
    // fails, for example with EAGAIN.
    while ((got = ::read(m_pair[0], numbers, sizeof numbers)) > 0) {
        for (ssize_t i = 0; i < got; ++i)
            emit received(numbers[i]);
    }
}

} // namespace core
