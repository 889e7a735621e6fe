#pragma once

#include <QString>

namespace handoff {

// LogHenry, the run's raw-input log: the file ArquivoLogHenry of the program folder, one key
// per text received in section "LOG", keyed by the moment as "yyMMddHHmmss". Two texts of
// one second are both kept, the later with " #2", " #3"... The Henry turnstile and the card
// program's mailbox write it; callers mask what must not show.
class RawInputLog
{
public:
    static inline const QString Section = QStringLiteral("LOG");

    explicit RawInputLog(QString fileName) : m_fileName(std::move(fileName)) {}

    void write(const QString &text) const;

private:
    QString m_fileName;
};

} // namespace handoff
