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
// A record kept while the server was lost: until a {"sent": id} line follows it, its write never left.
const QString UnsentKey = QStringLiteral("unsent");

// What a killed run left: written only where it is missing, unless it was never sent.
JournalledWrites::Entry leftBehind(qint64 id, QJsonObject record, bool sent)
{
    const bool unsent = record.value(UnsentKey).toBool() && !sent;
    if (!unsent)
        record.remove(UnsentKey);
    return {id, std::move(record), false, !unsent, true, false, unsent};
}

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
    , m_procedure(procedure)
    , m_write(std::move(write))
    , m_ownTransaction(std::move(ownTransaction))
{
    // A killed run's write may have gone in.
    for (const JournalFile::Waiting &waiting : m_file.read(readable))
        m_entries.append(leftBehind(waiting.id, waiting.record, waiting.sent));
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
        Entry entry = leftBehind(m_file.nextId(), waiting.record, waiting.sent);
        entry.record.insert(JournalIdKey, entry.id);
        m_entries.append(std::move(entry));
        this->record(m_entries.last());
        taken = !m_entries.last().refused && taken;
    }
    former.removeIfSettled(taken);
}

qint64 JournalledWrites::add(QJsonObject record, bool held)
{
    const qint64 id = m_file.nextId();
    record.insert(JournalIdKey, id);
    const bool unsent = markIfUnsent(record);
    m_entries.append({id, std::move(record), held, false, true, false, unsent});
    this->record(m_entries.last());
    return id;
}

qint64 JournalledWrites::hold(QJsonObject record)
{
    const qint64 id = m_file.nextId();
    record.insert(JournalIdKey, id);
    m_entries.append({id, std::move(record), true, false, false});
    return id;
}

bool JournalledWrites::markIfUnsent(QJsonObject &record)
{
    if (!Database::serverLost())
        return false;
    record.insert(UnsentKey, true);
    return true;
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
        entry.unsent = markIfUnsent(entry.record);
        entry.onDisk = true;
        record(entry);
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

void JournalledWrites::record(Entry &entry)
{
    entry.refused = !m_file.record(entry.record, true);
    // The file took what it had refused before along with it.
    if (!entry.refused)
        appended();
}

void JournalledWrites::appended()
{
    for (Entry &entry : m_entries)
        entry.refused = false;
}

void JournalledWrites::appendRefused()
{
    if (m_file.hasRefused() && m_file.appendRefused())
        appended();
}

void JournalledWrites::close(const QString &noun)
{
    appendRefused();
    const QString &path = m_file.path();
    if (const qsizetype kept = inFile(); kept > 0)
        logError(m_procedure, QStringLiteral("Ao fechar: %1 %2 no arquivo %3, gravado(s) no banco na próxima partida")
                                  .arg(kept)
                                  .arg(noun, path));
    const qsizetype lost = std::count_if(m_entries.cbegin(), m_entries.cend(), [&path](const Entry &entry) {
        return entry.onDisk && (entry.refused || path.isEmpty());
    });
    if (lost > 0)
        logError(m_procedure,
                 QStringLiteral("Ao fechar: %1 %2 só na memória, perdido(s): %3")
                     .arg(lost)
                     .arg(noun, path.isEmpty() ? QStringLiteral("sem pasta de dados")
                                               : QStringLiteral("o disco não os aceitou em %1").arg(path)));
}

qsizetype JournalledWrites::inFile() const
{
    if (m_file.path().isEmpty())
        return 0;
    return std::count_if(m_entries.cbegin(), m_entries.cend(),
                         [](const Entry &entry) { return entry.onDisk && !entry.refused; });
}

qsizetype JournalledWrites::refusedByFile() const
{
    return std::count_if(m_entries.cbegin(), m_entries.cend(), [](const Entry &entry) { return entry.refused; });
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
        // On a server known lost the write fails before it leaves.
        const bool sending = !Database::serverLost();
        if (sending && std::exchange(entry->unsent, false))
            m_file.markSent(entry->id);
        try {
            m_write(entry->record, entry->maybeWritten);
        } catch (const DatabaseError &error) {
            // The server went away mid-write: the write may have been committed.
            if (error.connectionLost() && sending)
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
