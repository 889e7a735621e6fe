/*
 * Measures event-loop stalls with a precise 10 ms timer. Each tick passes beat() the wall time and
 * the thread's processor time since the previous tick. beat() reports only gaps beyond the tick
 * interval.
 */
#include "core/EventLoopHeartbeat.h"

#include "core/ConfigStore.h"

#include <QDebug>

#include <algorithm>
#include <ctime>
#include <utility>

namespace core {

namespace {

qint64 threadProcessorMs()
{
    timespec used{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
    return qint64(used.tv_sec) * 1000 + used.tv_nsec / 1000000;
}

} // namespace

EventLoopHeartbeat::EventLoopHeartbeat()
{
    m_timer.setInterval(TickMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] {
        const qint64 processor = threadProcessorMs();
        // std::exchange stores this reading as the next tick's baseline while the difference is
        // passed on.
        beat(m_sinceLast.restart(), processor - std::exchange(m_processorAtLast, processor));
    });
}

void EventLoopHeartbeat::startWhenAsked()
{
    if (settingOn(SettingKey))
        start();
}

void EventLoopHeartbeat::start()
{
    m_sinceLast.start();
    m_processorAtLast = threadProcessorMs();
    m_timer.start();
}

void EventLoopHeartbeat::beat(qint64 sinceLastMs, qint64 processorMs)
{
    // For example, ticks 75 ms apart give a 65 ms gap, which is reported. Ticks 55 ms apart give
    // 45 ms, which is not.
    const qint64 gap = std::max<qint64>(0, sinceLastMs - TickMs);
    if (gap < ReportMs)
        return;
    m_longest = std::max(m_longest, gap);
    qInfo().noquote() << QStringLiteral("pausa do laço de eventos: %1 ms (maior %2 ms, processador %3 ms)")
                             .arg(gap)
                             .arg(m_longest)
                             .arg(processorMs);
}

} // namespace core
