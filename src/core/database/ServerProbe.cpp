/*
 * Runs a login on its own worker thread until one succeeds, then stops and emits answered(). A try
 * runs at once or after the pause; it fails when the login returns false or outlasts TryLimitMs,
 * and a failure waits the pause before the next. m_attempt numbers the tries, so an answer from a
 * try that was stopped, replaced or timed out is ignored.
 */
#include "core/database/ServerProbe.h"

#include <utility>

namespace core {

ServerProbe::ServerProbe(int pauseMs, QObject *parent) : QObject(parent)
{
    m_tryLimit.setObjectName(QStringLiteral("ServerProbeTryLimit"));
    m_tryLimit.setSingleShot(true);
    m_tryLimit.setInterval(TryLimitMs);
    m_pause.setObjectName(QStringLiteral("ServerProbePause"));
    m_pause.setSingleShot(true);
    m_pause.setInterval(pauseMs);
    connect(&m_tryLimit, &QTimer::timeout, this, &ServerProbe::tryFailed);
    connect(&m_pause, &QTimer::timeout, this, &ServerProbe::tryNow);
    m_thread.setObjectName(QStringLiteral("ServerProbe"));
    m_worker.moveToThread(&m_thread);
    m_thread.start();
}

ServerProbe::~ServerProbe()
{
    stop();
    m_thread.quit();
    m_thread.wait();
}

void ServerProbe::watch(Login login, bool afterPause)
{
    stop();
    m_login = std::move(login);
    m_watching = true;
    if (afterPause)
        m_pause.start();
    else
        tryNow();
}

void ServerProbe::stop()
{
    m_watching = false;
    // Raising the count here is what voids a try already queued or running; stopping the timers
    // alone would not stop its answer.
    ++m_attempt;
    m_tryLimit.stop();
    m_pause.stop();
}

void ServerProbe::tryNow()
{
    if (!m_watching)
        return;
    const quint64 attempt = ++m_attempt;
    m_tryLimit.start();
    QMetaObject::invokeMethod(
        &m_worker,
        [this, login = m_login, attempt] {
            if (attempt != m_attempt)
                return; // given up while it waited for an earlier try
            // This may block on the worker thread while the time limit keeps running, so a slow
            // login can be given up while it still runs.
            const bool loggedIn = login();
            QMetaObject::invokeMethod(
                this, [this, attempt, loggedIn] { tryEnded(attempt, loggedIn); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void ServerProbe::tryEnded(quint64 attempt, bool loggedIn)
{
    if (!m_watching || attempt != m_attempt)
        return;
    if (!loggedIn) {
        tryFailed();
        return;
    }
    stop();
    emit answered();
}

void ServerProbe::tryFailed()
{
    // The pause check keeps a second failure of the same try from restarting the pause.
    if (!m_watching || m_pause.isActive())
        return;
    m_tryLimit.stop();
    ++m_attempt; // a try still running counts for nothing
    m_pause.start();
}

} // namespace core
