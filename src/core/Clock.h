#pragma once

#include <QDate>
#include <QDateTime>
#include <QTime>

namespace core {

// The station's one source of the date and time. Tests fix it and move it.
class Clock
{
public:
    static QDateTime now();
    static QDate today() { return now().date(); }
    static QTime time() { return now().time(); }
    // Seconds since midnight, as the screen clock and the message timer count them.
    static int secondsOfDay() { return time().msecsSinceStartOfDay() / 1000; }
    // The stamps of log lines: "dd/MM/yyyy HH:mm:ss" and "HH:mm:ss".
    static QString dateTimeText() { return now().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")); }
    static QString timeText() { return now().toString(QStringLiteral("HH:mm:ss")); }

    static void setFixed(const QDateTime &moment);
    static void advance(qint64 seconds);
    // A fixed clock that moves on by `seconds` after every read, for code that must read it once.
    static void advanceOnEveryRead(qint64 seconds);
    static void useSystemTime();
};

} // namespace core
