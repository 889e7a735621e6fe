/*
 * Appends each received text to the raw-input log under a key of the current second, and moves the
 * oldest lines, once the log holds more than it keeps, into dated files beside it, each chosen by
 * the line's own key.
 */
#include "handoff/RawInputLog.h"

#include "core/Clock.h"
#include "core/settings/ConfigStore.h"
#include "core/log/SectionLog.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>

namespace handoff {

namespace {

const QString StampFormat = QStringLiteral("yyMMddHHmmss");

// The day of a line "yyMMddHHmmss=...", or today's when its key is of another form.
QDate dayOf(const QString &line)
{
    const QDate day = QDate::fromString(line.left(6), QStringLiteral("yyMMdd"));
    // Adding 100 years turns the parsed 19yy into 20yy; a key that does not start with six date
    // digits falls back to today.
    return day.isValid() ? day.addYears(100) : core::Clock::today(); // "yy" reads as 19yy
}

} // namespace

void RawInputLog::write(const QString &text) const
{
    const QString path = core::programFile(m_fileName);
    const core::SectionLog log(path, Section, MaxKept, [path](const QStringList &oldest) {
        return core::appendToFiles(oldest, [&path](const QString &line) { return olderLinesFile(path, dayOf(line)); });
    });
    log.append(core::Clock::now().toString(StampFormat), text);
}

QString RawInputLog::olderLinesFile(const QString &logPath, const QDate &day)
{
    const QFileInfo log(logPath);
    return log.dir().filePath(log.completeBaseName() + day.toString(QStringLiteral("-yyyy-MM-dd"))
                              + QStringLiteral(".log"));
}

} // namespace handoff
