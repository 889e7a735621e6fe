/*
 * Keeps a pseudo-terminal's primary side open behind a symbolic link and drains it from a
 * background thread every 2 ms, counting command bytes and stray bytes apart. vanish() and
 * comeBack() close and reopen the pair under the same link. Every use of the descriptor holds the
 * mutex, so a read never overlaps a close. takeCommands() drains once more itself before taking
 * the count, so bytes already written are counted.
 */
#include "TurnstileLine.h"

#include "Failure.h"

#include <QFile>

#include <chrono>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace scenarios {

namespace {
constexpr auto ReadEvery = std::chrono::milliseconds(2);
}

TurnstileLine::TurnstileLine(QString linkPath) : m_link(std::move(linkPath))
{
    // Opened before the thread starts, so its first read already has a descriptor.
    comeBack();
    m_reader = std::thread([this] {
        while (!m_stopping) {
            read();
            std::this_thread::sleep_for(ReadEvery);
        }
    });
}

TurnstileLine::~TurnstileLine()
{
    // The thread is stopped and joined first, so no read runs during or after the closing
    // vanish().
    m_stopping = true;
    m_reader.join();
    vanish();
}

bool TurnstileLine::away() const
{
    const std::lock_guard lock(m_mutex);
    return m_primary < 0;
}

void TurnstileLine::comeBack()
{
    const std::lock_guard lock(m_mutex);
    if (m_primary >= 0)
        return;
    // O_NONBLOCK makes an empty read return at once, so the drain loop ends rather than blocking
    // while it holds the mutex.
    m_primary = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (m_primary < 0 || grantpt(m_primary) != 0 || unlockpt(m_primary) != 0)
        fail(QStringLiteral("no pseudo-terminal for the turnstile's line"));
    // QFile::link does not overwrite, so a link left by an earlier pair is removed first.
    QFile::remove(m_link);
    if (!QFile::link(QString::fromLocal8Bit(ptsname(m_primary)), m_link))
        fail(QStringLiteral("cannot link the turnstile's line at %1").arg(m_link));
}

void TurnstileLine::vanish()
{
    const std::lock_guard lock(m_mutex);
    if (m_primary < 0)
        return;
    QFile::remove(m_link);
    ::close(m_primary);
    m_primary = -1;
}

int TurnstileLine::takeCommands()
{
    read();
    // exchange(0) reads and zeroes in one step, so a command the reader thread counts meanwhile
    // goes to this call or the next.
    return m_commands.exchange(0);
}

void TurnstileLine::read()
{
    const std::lock_guard lock(m_mutex);
    char buffer[256];
    ssize_t got = 0;
    while (m_primary >= 0 && (got = ::read(m_primary, buffer, sizeof buffer)) > 0) {
        for (ssize_t i = 0; i < got; ++i)
            ++(buffer[i] == Command ? m_commands : m_stray);
    }
}

} // namespace scenarios
