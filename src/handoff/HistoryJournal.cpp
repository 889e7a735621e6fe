#include "handoff/HistoryJournal.h"

#include "core/database/Database.h"
#include "core/files/StationFileName.h"

#include <QDir>
#include <QJsonObject>
#include <algorithm>

namespace handoff {

namespace {

const QString DateFormat = QStringLiteral("yyyy-MM-dd");
const QString TimeFormat = QStringLiteral("HH:mm:ss");

// A null text (Null in the database) stays null across the file.
QJsonValue textValue(const QString &text)
{
    return text.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

QString textOf(const QJsonValue &value)
{
    return value.isNull() ? QString() : value.toString();
}

QJsonObject rowRecord(qint64 id, const core::HistoryRow &row)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("usuario"), textValue(row.usuario)},
            {QStringLiteral("aluno"), textValue(row.aluno)},
            {QStringLiteral("personal"), textValue(row.personal)},
            {QStringLiteral("data"), row.moment.date().toString(DateFormat)},
            {QStringLiteral("hora"), row.moment.time().toString(TimeFormat)},
            {QStringLiteral("acao"), textValue(row.acao)}};
}

core::HistoryRow rowOf(const QJsonObject &record)
{
    return {textOf(record.value(QStringLiteral("usuario"))), textOf(record.value(QStringLiteral("aluno"))),
            textOf(record.value(QStringLiteral("personal"))),
            QDateTime(QDate::fromString(record.value(QStringLiteral("data")).toString(), DateFormat),
                      QTime::fromString(record.value(QStringLiteral("hora")).toString(), TimeFormat)),
            textOf(record.value(QStringLiteral("acao")))};
}

} // namespace

HistoryJournal::HistoryJournal(const QString &folder, core::DiskSync &sync, const QString &database)
    : m_file(folder.isEmpty() ? QString() : QDir(folder).filePath(fileName(database)), HistoryProcedure, {}, sync)
{
    // A killed run's write may have gone in.
    for (const core::JournalFile::Waiting &waiting : m_file.read())
        m_entries.append({waiting.id, rowOf(waiting.record), false, true});
}

QString HistoryJournal::openDatabase()
{
    return core::Database::isOpen() && core::Database::engine() == core::Database::Engine::MariaDB
               ? core::Database::place()
               : QString();
}

QString HistoryJournal::fileName(const QString &database)
{
    return core::stationFileName(QStringLiteral("historico-pendente"), database, QStringLiteral(".jsonl"));
}

qint64 HistoryJournal::add(const core::HistoryRow &row, bool held)
{
    const qint64 id = m_file.nextId();
    m_file.record(rowRecord(id, row), true);
    m_entries.append({id, row, held, false});
    return id;
}

void HistoryJournal::release(qint64 id)
{
    for (Entry &entry : m_entries) {
        if (entry.id == id)
            entry.held = false;
    }
}

void HistoryJournal::drop(qint64 id)
{
    // Kept as durably as the row was, so that no later run writes it.
    m_file.settle(id, true);
    m_entries.removeIf([id](const Entry &entry) { return entry.id == id; });
    m_file.removeIfSettled(m_entries.isEmpty());
}

bool HistoryJournal::hasDue() const
{
    return std::any_of(m_entries.cbegin(), m_entries.cend(), [](const Entry &entry) { return !entry.held; });
}

void HistoryJournal::writeDue()
{
    // A server's transactions travel whole in one round trip: there a row is committed when its
    // write returns, and nothing needs asking.
    const bool committed =
        core::Database::engine() == core::Database::Engine::MariaDB || !core::Database::inTransaction();
    for (auto entry = m_entries.begin(); entry != m_entries.end();) {
        if (entry->held) {
            ++entry;
            continue;
        }
        try {
            if (entry->maybeWritten)
                core::HistoryAppend::appendUnlessPresent(entry->row);
            else
                core::HistoryAppend::append(entry->row);
        } catch (const core::DatabaseError &error) {
            // The server went away mid-write: the row may have been committed.
            if (error.connectionLost())
                entry->maybeWritten = true;
            throw;
        }
        if (!committed) {
            entry->maybeWritten = true;
            ++entry;
            continue;
        }
        // Not waited for: a "done" lost with the machine only makes the next run look the row up.
        m_file.settle(entry->id, false);
        entry = m_entries.erase(entry);
    }
    m_file.removeIfSettled(m_entries.isEmpty());
}

} // namespace handoff
