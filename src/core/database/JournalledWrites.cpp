#include "core/database/JournalledWrites.h"

#include "core/database/Database.h"

#include <algorithm>
#include <utility>

namespace core {

namespace {

const QString DayFormat = QStringLiteral("yyyy-MM-dd");
const QString IdKey = QStringLiteral("id");

} // namespace

QJsonValue journalText(const QString &text)
{
    return text.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(text);
}

QString journalTextOf(const QJsonValue &value)
{
    return value.isNull() ? QString() : value.toString();
}

QString journalDay(const QDate &day)
{
    return day.toString(DayFormat);
}

QDate journalDayOf(const QJsonValue &value)
{
    return QDate::fromString(value.toString(), DayFormat);
}

JournalledWrites::JournalledWrites(const QString &path, const QString &procedure, const QString &lostText,
                                   DiskSync &sync, Write write, const Readable &readable)
    : m_file(path, procedure, lostText, sync)
    , m_write(std::move(write))
{
    // A killed run's write may have gone in.
    for (const JournalFile::Waiting &waiting : m_file.read(readable))
        m_entries.append({waiting.id, waiting.record, false, true});
}

qint64 JournalledWrites::add(QJsonObject record, bool held)
{
    const qint64 id = m_file.nextId();
    record.insert(IdKey, id);
    m_file.record(record, true);
    m_entries.append({id, std::move(record), held, false});
    return id;
}

void JournalledWrites::release(qint64 id)
{
    for (Entry &entry : m_entries) {
        if (entry.id == id)
            entry.held = false;
    }
}

void JournalledWrites::drop(qint64 id)
{
    // Kept as durably as the record was, so that no later run writes it.
    m_file.settle(id, true);
    m_entries.removeIf([id](const Entry &entry) { return entry.id == id; });
    m_file.removeIfSettled(m_entries.isEmpty());
}

bool JournalledWrites::hasDue() const
{
    return std::any_of(m_entries.cbegin(), m_entries.cend(), [](const Entry &entry) { return !entry.held; });
}

void JournalledWrites::writeDue()
{
    // A server's transactions travel whole in one round trip: there a write is committed when it
    // returns, and nothing needs asking.
    const bool committed = Database::engine() == Database::Engine::MariaDB || !Database::inTransaction();
    for (auto entry = m_entries.begin(); entry != m_entries.end();) {
        if (entry->held) {
            ++entry;
            continue;
        }
        try {
            m_write(entry->record, entry->maybeWritten);
        } catch (const DatabaseError &error) {
            // The server went away mid-write: the write may have been committed.
            if (error.connectionLost())
                entry->maybeWritten = true;
            throw;
        }
        if (!committed) {
            entry->maybeWritten = true;
            ++entry;
            continue;
        }
        // Not waited for: a "done" lost with the machine only makes the next run look the record up.
        m_file.settle(entry->id, false);
        entry = m_entries.erase(entry);
    }
    m_file.removeIfSettled(m_entries.isEmpty());
}

} // namespace core
