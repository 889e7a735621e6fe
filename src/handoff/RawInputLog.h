#pragma once

#include <QDate>
#include <QString>

namespace handoff {

// LogHenry, the run's raw-input log: the file ArquivoLogHenry of the program folder, one key
// per text received in section "LOG", keyed by the moment as "yyMMddHHmmss". Two texts of
// one second are both kept, the later with " #2", " #3"... Lines are appended, and the file
// keeps the newest MaxKept texts at least: older ones move to "<file name>-yyyy-MM-dd.log"
// beside it, by the day of their key. The Henry turnstile and the card program's mailbox
// write it; callers mask what must not show.
class RawInputLog
{
public:
    static inline const QString Section = QStringLiteral("LOG");
    static constexpr qsizetype MaxKept = 5000;

    explicit RawInputLog(QString fileName) : m_fileName(std::move(fileName)) {}

    void write(const QString &text) const;

    // "LogHenry260310100000-2026-03-10.log" beside the log, for its lines of that day.
    static QString olderLinesFile(const QString &logPath, const QDate &day);

private:
    QString m_fileName;
};

} // namespace handoff
