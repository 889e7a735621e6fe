#pragma once

#include <QElapsedTimer>
#include <QString>
#include <QTimer>

namespace core {

// A debug aid: a short timer whose ticks show how long the event loop went without running
// its events. Every gap of at least ReportMs is written to the program's output with the
// longest seen so far, the processor time the thread used in it and the time it waited for a
// processor (a machine too busy to run it); the rest it waited for the disk or a lock.
class EventLoopHeartbeat
{
public:
    static constexpr int TickMs = 10;
    static constexpr int ReportMs = 50;

    EventLoopHeartbeat();

    // Starts the ticks when the setting is on.
    void startWhenAsked();
    void start();
    qint64 longestGapMs() const { return m_longest; }
    // What the thread did between two ticks, from the system's scheduler statistics.
    struct ThreadTimes
    {
        qint64 runningMs;
        qint64 queuedMs; // ready to run, waiting for a processor
    };

    // The time between ticks and the thread's times in it; public so a test can feed it.
    void beat(qint64 sinceLastMs, ThreadTimes spent = {});

private:
    QTimer m_timer;
    QElapsedTimer m_sinceLast;
    ThreadTimes m_timesAtLast;
    qint64 m_longest = 0;
};

} // namespace core
