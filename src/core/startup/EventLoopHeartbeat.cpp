/*
 * Measures how late a precise timer of TickMs ticks. Each tick, the elapsed wall time and the
 * change in the thread's scheduler times since the last tick go to beat(), which logs a gap only
 * when the tick came at least ReportMs late. start() sets both baselines before the timer runs, so
 * the first tick measures from that moment.
 */
#include "core/startup/EventLoopHeartbeat.h"

#include "core/settings/SettingKeys.h"

#include <QDebug>
#include <QFile>

#include <algorithm>
#include <utility>

namespace core {

namespace {

// /proc/thread-self/schedstat: nanoseconds running, nanoseconds waiting on a run queue, slices.
EventLoopHeartbeat::ThreadTimes threadTimes()
{
    QFile file(QStringLiteral("/proc/thread-self/schedstat"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> fields = file.readAll().simplified().split(' ');
    if (fields.size() < 2)
        return {};
    // The fields are in nanoseconds and are cut to milliseconds. A file that cannot be opened, or
    // has fewer than two fields, gives zero times.
    return {fields[0].toLongLong() / 1000000, fields[1].toLongLong() / 1000000};
}

} // namespace

EventLoopHeartbeat::EventLoopHeartbeat()
{
    m_timer.setInterval(TickMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
        const ThreadTimes now = threadTimes();
        const ThreadTimes last = std::exchange(m_timesAtLast, now);
        // restart() returns the time since the last tick and resets the clock; the exchange makes
        // the current times the baseline for the next tick.
        beat(m_sinceLast.restart(), {now.runningMs - last.runningMs, now.queuedMs - last.queuedMs});
    });
}

void EventLoopHeartbeat::startWhenAsked()
{
    if (key::MeasureEventLoop.on())
        start();
}

void EventLoopHeartbeat::start()
{
    m_sinceLast.start();
    m_timesAtLast = threadTimes();
    m_timer.start();
}

void EventLoopHeartbeat::beat(qint64 sinceLastMs, ThreadTimes spent)
{
    // A tick after 75 ms gives a gap of 65, which is reported; one after 55 ms gives 45, which is
    // dropped. An early tick clamps to 0.
    const qint64 gap = std::max<qint64>(0, sinceLastMs - TickMs);
    if (gap < ReportMs)
        return;
    // The longest gap counts only reported gaps, since shorter ones returned above.
    m_longest = std::max(m_longest, gap);
    qInfo().noquote() << QStringLiteral("pausa do laço de eventos: %1 ms (maior %2 ms, processador %3 ms, "
                                        "à espera do processador %4 ms)")
                             .arg(gap)
                             .arg(m_longest)
                             .arg(spent.runningMs)
                             .arg(spent.queuedMs);
}

} // namespace core
