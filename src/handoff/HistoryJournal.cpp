#include "handoff/HistoryJournal.h"

#include "core/database/Database.h"
#include "core/database/TakeBack.h"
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

const QString With = QStringLiteral("with");

// What is written with a row, when its record holds it and it can be read.
std::optional<core::Statement> withOf(const QJsonObject &record)
{
    return record.contains(With) ? core::statementFromJson(record.value(With)) : std::nullopt;
}

} // namespace

HistoryJournal::HistoryJournal(const QString &folder, core::DiskSync &sync, const QString &database)
    : m_file(folder.isEmpty() ? QString() : QDir(folder).filePath(fileName(database)), HistoryProcedure, {}, sync)
{
    // A killed run's write may have gone in.
    const auto readable = [](const QJsonObject &record) { return !record.contains(With) || withOf(record); };
    for (const core::JournalFile::Waiting &waiting : m_file.read(readable))
        m_entries.append({waiting.id, rowOf(waiting.record), false, true, true, withOf(waiting.record)});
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
    m_entries.append({id, row, held, false, true, std::nullopt});
    return id;
}

qint64 HistoryJournal::hold(const core::HistoryRow &row)
{
    const qint64 id = m_file.nextId();
    m_entries.append({id, row, true, false, false, std::nullopt});
    return id;
}

void HistoryJournal::release(qint64 id, const std::optional<core::Statement> &with)
{
    for (Entry &entry : m_entries) {
        if (entry.id != id)
            continue;
        entry.held = false;
        if (entry.onDisk)
            continue;
        QJsonObject record = rowRecord(id, entry.row);
        const std::optional<QJsonObject> withRecord = with ? core::statementToJson(*with) : std::nullopt;
        if (withRecord)
            record.insert(With, *withRecord);
        m_file.record(record, true);
        entry.onDisk = true;
        entry.with = with;
    }
}

void HistoryJournal::drop(qint64 id)
{
    const auto found =
        std::find_if(m_entries.cbegin(), m_entries.cend(), [id](const Entry &entry) { return entry.id == id; });
    if (found == m_entries.cend())
        return;
    // Kept as durably as the row was, so that no later run writes it.
    if (found->onDisk)
        m_file.settle(id, true);
    m_entries.erase(found);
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
        // What goes with a row goes in a transaction of its own, after the one open now ends.
        if (entry->with && !committed)
            break;
        try {
            const core::Statement row = entry->maybeWritten ? core::HistoryAppend::insertUnlessPresent(entry->row)
                                                            : core::HistoryAppend::insert(entry->row);
            if (entry->with)
                core::executeTogether({row, *entry->with});
            else
                core::execute(row.sql, row.values);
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
