/*
 * Keeps history rows as JSON records in a journal of pending writes and turns each record back
 * into an insert when the journal writes it. A record may also carry one extra statement under
 * "with". Rows can be added at once, or held and later released or dropped. A released row with a
 * statement is written in a transaction of its own.
 */
#include "handoff/HistoryJournal.h"

#include "core/database/Database.h"
#include "core/database/TakeBack.h"

#include <QJsonObject>

namespace handoff {

namespace {

const QString TimeFormat = QStringLiteral("HH:mm:ss");

QJsonObject rowRecord(const core::HistoryRow &row)
{
    // These field names must match the ones rowOf reads. The time is stored as HH:mm:ss, so the
    // moment's milliseconds are not kept.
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

const QString With = QStringLiteral("with");

// What is written with a row, when its record holds it and it can be read.
std::optional<core::Statement> withOf(const QJsonObject &record)
{
    // A "with" value that statementFromJson cannot read gives none, and readable then reports the
    // whole record as unreadable.
    return record.contains(With) ? core::statementFromJson(record.value(With)) : std::nullopt;
}

bool readable(const QJsonObject &record)
{
    return !record.contains(With) || withOf(record);
}

// What goes with a row goes in a transaction of its own.
bool ownTransaction(const QJsonObject &record)
{
    return record.contains(With);
}

void write(const QJsonObject &record, bool maybeWritten)
{
    const core::HistoryRow row = rowOf(record);
    // When the journal says the record may already have been written, the unless-present insert is
    // used, so writing it again adds no second row.
    const core::Statement insert =
        maybeWritten ? core::HistoryAppend::insertUnlessPresent(row) : core::HistoryAppend::insert(row);
    // The row and its statement are handed to executeTogether as one pair, matching the
    // transaction that ownTransaction asks for.
    if (const std::optional<core::Statement> with = withOf(record))
        core::executeTogether({insert, *with});
    else
        core::execute(insert.sql, insert.values);
}

} // namespace

// The journal gets the three callbacks above: write for each due record, readable to tell which
// records it can write back, and ownTransaction for records needing a transaction alone.
HistoryJournal::HistoryJournal(const QString &folder, core::DiskSync &sync, const QString &database)
    : m_writes(folder, core::HistoryJournalStem, database, HistoryProcedure, {}, sync, write, readable, ownTransaction)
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

qint64 HistoryJournal::hold(const core::HistoryRow &row)
{
    return m_writes.hold(rowRecord(row));
}

void HistoryJournal::release(qint64 id, const std::optional<core::Statement> &with)
{
    const std::optional<QJsonObject> withRecord = with ? core::statementToJson(*with) : std::nullopt;
    // With no statement, or one statementToJson cannot convert, the release carries an empty
    // object and the row is later written alone.
    m_writes.release(id, withRecord ? QJsonObject{{With, *withRecord}} : QJsonObject());
}

void HistoryJournal::drop(qint64 id)
{
    m_writes.drop(id);
}

bool HistoryJournal::hasDue() const
{
    return m_writes.hasDue();
}

void HistoryJournal::close()
{
    m_writes.close(QStringLiteral("registro(s) do histórico"));
}

void HistoryJournal::writeDue()
{
    m_writes.writeDue();
}

} // namespace handoff
