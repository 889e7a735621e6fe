#include "handoff/HistoryJournal.h"

#include "core/database/Database.h"
#include "core/log/ErrorLog.h"
#include "core/files/StationFileName.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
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

// Appends bytes: with the system when it returns, so a kill of the station loses none of them.
bool append(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(bytes) == bytes.size() && file.flush();
}

} // namespace

HistoryJournal::HistoryJournal(const QString &folder, core::DiskSync &sync, const QString &database)
    : m_path(folder.isEmpty() ? QString() : QDir(folder).filePath(fileName(database)))
    , m_sync(sync)
{
    read();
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

void HistoryJournal::read()
{
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QByteArray content = file.readAll();
    m_endsMidLine = !content.isEmpty() && !content.endsWith('\n');
    int unreadable = 0;
    for (const QByteArray &line : content.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const QJsonObject record = QJsonDocument::fromJson(line).object();
        if (record.contains(QStringLiteral("id"))) {
            const qint64 id = record.value(QStringLiteral("id")).toInteger();
            m_entries.append({id, rowOf(record), false, true});
            m_nextId = std::max(m_nextId, id + 1);
        } else if (record.contains(QStringLiteral("done"))) {
            const qint64 id = record.value(QStringLiteral("done")).toInteger();
            m_entries.removeIf([id](const Entry &entry) { return entry.id == id; });
        } else {
            ++unreadable;
        }
    }
    if (unreadable > 0)
        core::logError(HistoryProcedure,
                       QStringLiteral("%1 linha(s) ilegível(is) ignorada(s) em %2").arg(unreadable).arg(m_path));
    removeIfSettled();
}

void HistoryJournal::removeIfSettled()
{
    if (m_path.isEmpty() || !m_entries.isEmpty() || !QFile::remove(m_path))
        return;
    m_endsMidLine = false;
    m_nextId = 1;
}

void HistoryJournal::record(const QJsonObject &record, bool durable)
{
    if (m_path.isEmpty())
        return;
    QByteArray line = QJsonDocument(record).toJson(QJsonDocument::Compact) + '\n';
    if (m_endsMidLine)
        line.prepend('\n');
    const bool created = !QFile::exists(m_path);
    if (!append(m_path, line)) {
        core::logError(HistoryProcedure, QStringLiteral("Falha na gravação de %1").arg(m_path));
        return;
    }
    m_endsMidLine = false;
    if (durable)
        m_sync.later(m_path, created);
}

qint64 HistoryJournal::add(const core::HistoryRow &row, bool held)
{
    const qint64 id = m_nextId++;
    record(rowRecord(id, row), true);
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
    record({{QStringLiteral("done"), id}}, true);
    m_entries.removeIf([id](const Entry &entry) { return entry.id == id; });
    removeIfSettled();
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
        record({{QStringLiteral("done"), entry->id}}, false);
        entry = m_entries.erase(entry);
    }
    removeIfSettled();
}

} // namespace handoff
