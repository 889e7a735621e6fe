/*
 * Gives a test the primary side of a pseudo-terminal pair and lets it act as the device on the
 * station's serial line. Every reader goes through poll or FIONREAD on that one descriptor.
 * keepDraining instead leaves reading to a socket notifier run by the event loop, which collects
 * into m_drained.
 */
#include "support/PseudoTerminal.h"

#include <QElapsedTimer>
#include <QSocketNotifier>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace testing_support {

namespace {

// Reads what is waiting, giving up after waitMs without a byte.
bool readSome(int fd, int waitMs, QByteArray &bytes)
{
    // A timeout (0) and a poll error (-1) both end the read with false.
    pollfd ready{fd, POLLIN, 0};
    if (::poll(&ready, 1, waitMs) <= 0)
        return false;
    // One call takes at most 256 bytes, so the callers loop to gather more.
    char buffer[256];
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got <= 0)
        return false;
    bytes.append(buffer, got);
    return true;
}

} // namespace

PseudoTerminal::PseudoTerminal() : m_primary(posix_openpt(O_RDWR | O_NOCTTY))
{
    // The path is set only when all three steps succeed, so path() is empty after any failure.
    if (m_primary >= 0 && grantpt(m_primary) == 0 && unlockpt(m_primary) == 0)
        m_path = QString::fromLocal8Bit(ptsname(m_primary));
}

PseudoTerminal::~PseudoTerminal()
{
    // The notifier goes before the descriptor it watches is closed.
    m_drain.reset();
    if (m_primary >= 0)
        ::close(m_primary);
}

QByteArray PseudoTerminal::read(qsizetype count) const
{
    QByteArray bytes;
    QElapsedTimer clock;
    clock.start();
    // Each pass waits at most 100 ms, so the two-second bound is passed by at most one wait.
    while (bytes.size() < count && clock.elapsed() < 2000)
        readSome(m_primary, 100, bytes);
    return bytes;
}

QByteArray PseudoTerminal::received() const
{
    QByteArray bytes;
    // The first byte may take up to 1000 ms; after that, 50 ms without a byte ends the loop.
    while (readSome(m_primary, bytes.isEmpty() ? 1000 : 50, bytes)) {
    }
    return bytes;
}

QByteArray PseudoTerminal::readWaiting() const
{
    int waiting = 0;
    if (::ioctl(m_primary, FIONREAD, &waiting) != 0)
        return {};
    QByteArray bytes(waiting, Qt::Uninitialized);
    qsizetype got = 0;
    while (got < waiting) {
        const ssize_t read = ::read(m_primary, bytes.data() + got, std::size_t(waiting - got));
        if (read <= 0)
            break;
        got += read;
    }
    bytes.truncate(got);
    return bytes;
}

void PseudoTerminal::keepDraining()
{
    m_drain = std::make_unique<QSocketNotifier>(m_primary, QSocketNotifier::Read);
    // Reads with a zero wait, so a notification never holds up the event loop.
    QObject::connect(m_drain.get(), &QSocketNotifier::activated, m_drain.get(),
                     [this] { readSome(m_primary, 0, m_drained); });
}

bool PseudoTerminal::write(const QByteArray &bytes) const
{
    // A short write counts as a failure.
    return ::write(m_primary, bytes.constData(), size_t(bytes.size())) == bytes.size();
}

} // namespace testing_support
