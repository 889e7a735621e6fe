#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

namespace core {

// A debug aid: a short timer whose ticks show how long the event loop went without running
// its events. Every gap of at least ReportMs is written to the program's output with the
// longest seen so far and the processor time the thread used in it (a gap with little of it
// waited: for the disk, a lock, or a machine too busy to run the program).
class EventLoopHeartbeat
{
public:
    static inline const QString SettingKey = QStringLiteral("Medir pausas do laço de eventos (SIM/NÃO)");
    static constexpr int TickMs = 10;
    static constexpr int ReportMs = 50;

    EventLoopHeartbeat();

    // Starts the ticks when the setting is on.
    void startWhenAsked();
    void start();
    qint64 longestGapMs() const { return m_longest; }
    // The time between ticks, and the thread's processor time in it; public so a test can feed it.
    void beat(qint64 sinceLastMs, qint64 processorMs = 0);

private:
    QTimer m_timer;
    QElapsedTimer m_sinceLast;
    qint64 m_processorAtLast = 0;
    qint64 m_longest = 0;
};

} // namespace core
