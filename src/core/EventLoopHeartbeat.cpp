#include "core/EventLoopHeartbeat.h"

#include "core/ConfigStore.h"

#include <QDebug>

#include <algorithm>

namespace core {

EventLoopHeartbeat::EventLoopHeartbeat()
{
    m_timer.setInterval(TickMs);
    m_timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { beat(m_sinceLast.restart()); });
}

void EventLoopHeartbeat::startWhenAsked()
{
    if (settingOn(SettingKey))
        start();
}

void EventLoopHeartbeat::start()
{
    m_sinceLast.start();
    m_timer.start();
}

void EventLoopHeartbeat::beat(qint64 sinceLastMs)
{
    const qint64 gap = std::max<qint64>(0, sinceLastMs - TickMs);
    if (gap < ReportMs)
        return;
    m_longest = std::max(m_longest, gap);
    qInfo().noquote() << QStringLiteral("pausa do laço de eventos: %1 ms (maior %2 ms)").arg(gap).arg(m_longest);
}

} // namespace core
