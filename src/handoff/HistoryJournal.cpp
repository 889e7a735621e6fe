#include "handoff/HistoryJournal.h"

#include <QJsonObject>

namespace handoff {

namespace {

const QString TimeFormat = QStringLiteral("HH:mm:ss");

QJsonObject rowRecord(const core::HistoryRow &row)
{
    return {{QStringLiteral("usuario"), core::journalText(row.usuario)},
            {QStringLiteral("aluno"), core::journalText(row.aluno)},
            {QStringLiteral("personal"), core::journalText(row.personal)},
            {QStringLiteral("data"), core::journalDay(row.moment.date())},
            {QStringLiteral("hora"), row.moment.time().toString(TimeFormat)},
            {QStringLiteral("acao"), core::journalText(row.acao)}};
}

core::HistoryRow rowOf(const QJsonObject &record)
{
    return {core::journalTextOf(record.value(QStringLiteral("usuario"))),
            core::journalTextOf(record.value(QStringLiteral("aluno"))),
            core::journalTextOf(record.value(QStringLiteral("personal"))),
            QDateTime(core::journalDayOf(record.value(QStringLiteral("data"))),
                      QTime::fromString(record.value(QStringLiteral("hora")).toString(), TimeFormat)),
            core::journalTextOf(record.value(QStringLiteral("acao")))};
}

void write(const QJsonObject &record, bool maybeWritten)
{
    if (maybeWritten)
        core::HistoryAppend::appendUnlessPresent(rowOf(record));
    else
        core::HistoryAppend::append(rowOf(record));
}

} // namespace

HistoryJournal::HistoryJournal(const QString &folder, core::DiskSync &sync, const QString &database)
    : m_writes(folder, core::HistoryJournalStem, database, HistoryProcedure, {}, sync, write)
{
}

QString HistoryJournal::openDatabase()
{
    return core::JournalledWrites::openDatabase();
}

QString HistoryJournal::fileName(const QString &database)
{
    return core::JournalledWrites::fileName(core::HistoryJournalStem, database);
}

qint64 HistoryJournal::add(const core::HistoryRow &row, bool held)
{
    return m_writes.add(rowRecord(row), held);
}

void HistoryJournal::release(qint64 id)
{
    m_writes.release(id);
}

void HistoryJournal::drop(qint64 id)
{
    m_writes.drop(id);
}

bool HistoryJournal::hasDue() const
{
    return m_writes.hasDue();
}

void HistoryJournal::writeDue()
{
    m_writes.writeDue();
}

} // namespace handoff
