#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <cstdio>

namespace scenarios {

// Every line of the day is kept, so that a failure can show what happened around it; with
// SCENARIOS_TRACE set the day also tells it on standard error as it goes.
struct TraceLine
{
    qint64 atMs; // on the day's clock; -1 for a line of the day's end
    QString text;
};

inline QList<TraceLine> &traceLines()
{
    static QList<TraceLine> lines;
    return lines;
}

inline void keepTrace(qint64 atMs, const QString &line)
{
    constexpr qsizetype MaxKept = 200000; // a full day keeps a few tens of thousands
    if (traceLines().size() < MaxKept)
        traceLines().append({atMs, line});
    if (qEnvironmentVariableIsSet("SCENARIOS_TRACE"))
        std::fprintf(stderr, "%s\n", qPrintable(line));
}

inline void trace(const QString &line)
{
    keepTrace(-1, line);
}

// A line stamped with the day's time.
inline void trace(qint64 atMs, const QString &what)
{
    keepTrace(atMs, QString::number(atMs) + QLatin1Char(' ') + what);
}

// The stamped lines from fromMs to untilMs, in the order they came.
inline QStringList traceBetween(qint64 fromMs, qint64 untilMs)
{
    QStringList lines;
    for (const TraceLine &line : traceLines()) {
        if (line.atMs >= fromMs && line.atMs <= untilMs)
            lines << line.text;
    }
    return lines;
}

} // namespace scenarios
