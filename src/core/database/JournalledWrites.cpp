#include "core/database/JournalledWrites.h"

#include "core/database/Database.h"
#include "core/files/StationFileName.h"
#include "core/log/ErrorLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <utility>

namespace core {

namespace {

const QString JournalDayFormat = QStringLiteral("yyyy-MM-dd");
const QString JournalIdKey = QStringLiteral("id");
const QString JournalExtension = QStringLiteral(".jsonl");
const QString JournalProcedure = QStringLiteral("JournalledWrites");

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
    return day.toString(JournalDayFormat);
}

QDate journalDayOf(const QJsonValue &value)
{
    return QDate::fromString(value.toString(), JournalDayFormat);
}

QString JournalledWrites::openDatabase()
{
    return Database::isOpen() && Database::engine() == Database::Engine::MariaDB ? Database::identity() : QString();
}

QString JournalledWrites::fileName(const QString &stem, const QString &database)
{
    return stationFileName(stem, database, JournalExtension);
}

void JournalledWrites::reportOtherFiles(const QStringList &databases)
{
    if (!Database::isOpen())
        return;
    const QDir folder(Database::folder());
    for (const QString &stem : {HistoryJournalStem, PartnerPassJournalStem}) {
        // The open database's, by both of its names (one named by the address is taken over).
        QSet<QString> known = {fileName(stem, openDatabase())};
        if (Database::engine() == Database::Engine::MariaDB)
            known.insert(fileName(stem, Database::place()));
        for (const QString &database : databases)
            known.insert(fileName(stem, database));
        const QString stationPrefix = stationFileName(stem, {}, {});
        const QRegularExpression ownName(
            QStringLiteral("^%1(-[0-9a-f]{8})?%2$")
                .arg(QRegularExpression::escape(stationPrefix), QRegularExpression::escape(JournalExtension)));
        // An emptied one holds nothing (a run ended before it could remove it).
        for (const QString &name : folder.entryList({stationPrefix + QLatin1Char('*')}, QDir::Files)) {
            if (!known.contains(name) && ownName.match(name).hasMatch() && QFileInfo(folder.filePath(name)).size() > 0)
                logError(JournalProcedure, QStringLiteral("Diário de um banco de dados que esta estação não abre, não "
                                                          "gravado: %1")
                                               .arg(folder.filePath(name)));
        }
    }
}

JournalledWrites::JournalledWrites(const QString &folder, const QString &stem, const QString &database,
                                   const QString &procedure, const QString &lostText, DiskSync &sync, Write write,
                                   const Readable &readable, OwnTransaction ownTransaction)
    : m_file(folder.isEmpty() ? QString() : QDir(folder).filePath(fileName(stem, database)), procedure, lostText, sync)
    , m_write(std::move(write))
    , m_ownTransaction(std::move(ownTransaction))
{
    // A killed run's write may have gone in.
    for (const JournalFile::Waiting &waiting : m_file.read(readable))
        m_entries.append({waiting.id, waiting.record, false, true, true});
    if (!folder.isEmpty() && !database.isEmpty() && database == openDatabase())
        adopt(folder, stem, procedure, sync, readable);
}

void JournalledWrites::adopt(const QString &folder, const QString &stem, const QString &procedure, DiskSync &sync,
                             const Readable &readable)
{
    const QString formerPath = QDir(folder).filePath(fileName(stem, Database::place()));
    if (formerPath == m_file.path() || !QFile::exists(formerPath))
        return;
    JournalFile former(formerPath, procedure, {}, sync);
    bool taken = true;
    for (const JournalFile::Waiting &waiting : former.read(readable)) {
        // Its write may have gone in as well: once in both files, it is still written once.
        const qint64 id = m_file.nextId();
        QJsonObject record = waiting.record;
        record.insert(JournalIdKey, id);
        taken = m_file.record(record, true) && taken;
        m_entries.append({id, record, false, true, true});
    }
    former.removeIfSettled(taken);
}

qint64 JournalledWrites::add(QJsonObject record, bool held)
{
    const qint64 id = m_file.nextId();
    record.insert(JournalIdKey, id);
    m_file.record(record, true);
    m_entries.append({id, std::move(record), held, false, true});
    return id;
}

qint64 JournalledWrites::hold(QJsonObject record)
{
    const qint64 id = m_file.nextId();
    record.insert(JournalIdKey, id);
    m_entries.append({id, std::move(record), true, false, false});
    return id;
}

void JournalledWrites::release(qint64 id, const QJsonObject &more)
{
    for (Entry &entry : m_entries) {
        if (entry.id != id)
            continue;
        entry.held = false;
        if (entry.onDisk)
            continue;
        for (auto field = more.constBegin(); field != more.constEnd(); ++field)
            entry.record.insert(field.key(), field.value());
        m_file.record(entry.record, true);
        entry.onDisk = true;
    }
}

void JournalledWrites::drop(qint64 id)
{
    const auto found =
        std::find_if(m_entries.cbegin(), m_entries.cend(), [id](const Entry &entry) { return entry.id == id; });
    if (found == m_entries.cend())
        return;
    // Kept as durably as the record was, so that no later run writes it.
    if (found->onDisk)
        m_file.settle(id, true);
    m_entries.erase(found);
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
        // One with a transaction of its own, and those after it, wait for the open one to end.
        if (!committed && m_ownTransaction && m_ownTransaction(entry->record))
            break;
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
