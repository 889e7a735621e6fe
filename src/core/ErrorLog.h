#pragma once

#include <QDebug>
#include <QString>

#include <exception>

namespace core {

inline const QString ErrorLogSection = QStringLiteral("Log de erros");

// Appends one line to the error log of "acesso.ini": key = date and time,
// value = "(" number ") " description " :: " procedure, at most 255 characters (the
// description is cut). Two lines in the same second are both kept: the later key gets a
// " #2", " #3"... suffix. A flood is logged once per second: a line of the same procedure and
// number within a second of the last one written is held back, and the next line written
// says how many were.
void logError(const QString &procedure, const QString &description, int number = 0);
// The same for a line in a form of its own, value as given (cut to 255 characters); source
// names the flood the line belongs to.
void logErrorLine(const QString &source, const QString &value);

// Runs one step of a sequence whose failing steps are skipped (the second start-up phase, the
// unload, the remote-release poll): a failure is noted on the console and the sequence goes on.
template <typename Step>
void skipFailure(const char *sequence, const char *step, Step &&work)
{
    try {
        work();
    } catch (const std::exception &error) {
        qWarning().noquote() << QString::fromLatin1(sequence) + QLatin1Char(':') << step << "skipped:" << error.what();
    } catch (...) {
        qWarning().noquote() << QString::fromLatin1(sequence) + QLatin1Char(':') << step << "skipped";
    }
}

} // namespace core
