#pragma once

#include <QString>
#include <QtGlobal>
#include <cstdio>

namespace scenarios {

// With SCENARIOS_TRACE set, the day tells on standard error what it did.
inline void trace(const QString &line)
{
    if (qEnvironmentVariableIsSet("SCENARIOS_TRACE"))
        std::fprintf(stderr, "%s\n", qPrintable(line));
}

// A line stamped with the day's time.
inline void trace(qint64 atMs, const QString &what)
{
    trace(QString::number(atMs) + QLatin1Char(' ') + what);
}

} // namespace scenarios
