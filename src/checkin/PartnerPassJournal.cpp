#include "checkin/PartnerPassJournal.h"

#include "core/Clock.h"
#include "core/database/Database.h"
#include "core/database/JournalFile.h"
#include "core/database/SqlDialect.h"
#include "core/files/FileReplacement.h"
#include "core/files/StationFileName.h"
#include "core/log/ErrorLog.h"

#include <QDir>
#include <QJsonObject>
#include <algorithm>
#include <map>
#include <optional>

namespace checkin {

namespace {

const QString Procedure = QStringLiteral("PartnerPassJournal");
const QString DateFormat = QStringLiteral("yyyy-MM-dd");

const QString Columns = QStringLiteral("INSERT INTO FreePassUso (codaluno, Data, DataValidade, GymPass, TotalPass, "
                                       "InfoGymPass, RetGymPass, Usuario, HorarioValidadeDeAte) ");

QJsonValue textValue(const QVariant &value)
{
    return value.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(value.toString());
}

QJsonObject passRecord(qint64 id, const PartnerPass &pass)
{
    return {{QStringLiteral("id"), id},
            {QStringLiteral("codaluno"), pass.codaluno},
            {QStringLiteral("data"), pass.data.toString(DateFormat)},
            {QStringLiteral("totalPass"), pass.totalPass},
            {QStringLiteral("infoGymPass"), pass.infoGymPass},
            {QStringLiteral("retGymPass"), pass.retGymPass},
            {QStringLiteral("usuario"), textValue(pass.usuario)},
            {QStringLiteral("horarioValidadeDeAte"), pass.horarioValidadeDeAte}};
}

std::optional<PartnerPass> passOf(const QJsonObject &record)
{
    PartnerPass pass;
    pass.codaluno = record.value(QStringLiteral("codaluno")).toInteger();
    pass.data = QDate::fromString(record.value(QStringLiteral("data")).toString(), DateFormat);
    pass.totalPass = record.value(QStringLiteral("totalPass")).toBool();
    pass.infoGymPass = record.value(QStringLiteral("infoGymPass")).toString();
    pass.retGymPass = record.value(QStringLiteral("retGymPass")).toString();
    const QJsonValue usuario = record.value(QStringLiteral("usuario"));
    pass.usuario = usuario.isString() ? QVariant(usuario.toString()) : QVariant();
    pass.horarioValidadeDeAte = record.value(QStringLiteral("horarioValidadeDeAte")).toString();
    if (pass.codaluno <= 0 || !pass.data.isValid())
        return std::nullopt;
    return pass;
}

QVariantList values(const PartnerPass &pass)
{
    const QVariant day = core::sql::date(pass.data);
    return {pass.codaluno,
            day,
            day,
            core::sql::flag(pass.totalPass),
            pass.infoGymPass,
            pass.retGymPass,
            pass.usuario,
            pass.horarioValidadeDeAte.isEmpty() ? QVariant() : QVariant(pass.horarioValidadeDeAte)};
}

void insert(const PartnerPass &pass)
{
    core::execute(Columns + QStringLiteral("VALUES (?, ?, ?, 1, ?, ?, ?, ?, ?)"), values(pass));
}

// For a pass whose earlier write may have been committed: the row goes in unless one with all
// of its values stands.
void insertUnlessPresent(const PartnerPass &pass)
{
    QVariantList evidence = values(pass);
    evidence.removeAt(3); // the partner's flag is compared as a flag
    core::execute(Columns
                      + QStringLiteral("SELECT ?, ?, ?, 1, ?, ?, ?, ?, ? WHERE NOT EXISTS (SELECT 1 FROM FreePassUso "
                                       "WHERE codaluno = ? AND Data = ? AND DataValidade = ? AND %1 AND %2 AND "
                                       "InfoGymPass IS ? AND RetGymPass IS ? AND Usuario IS ? AND "
                                       "HorarioValidadeDeAte IS ?)")
                            .arg(core::sql::whereTrue(QStringLiteral("GymPass")),
                                 pass.totalPass ? core::sql::whereTrue(QStringLiteral("TotalPass"))
                                                : core::sql::whereFalse(QStringLiteral("TotalPass"))),
                  values(pass) + evidence);
}

// The passes of one database not yet known to be in it, and their file.
class Journal
{
public:
    explicit Journal(const QString &path)
        : m_file(path, Procedure, QStringLiteral(": passe mantido só na memória"), core::FileReplacement::sharedSync())
    {
        // A killed run's write may have gone in.
        const auto readable = [](const QJsonObject &record) { return passOf(record).has_value(); };
        for (const core::JournalFile::Waiting &waiting : m_file.read(readable))
            m_entries.append({waiting.id, *passOf(waiting.record), true});
    }

    const QString &path() const { return m_file.path(); }

    void add(const PartnerPass &pass)
    {
        const qint64 id = m_file.nextId();
        m_file.record(passRecord(id, pass), true);
        m_entries.append({id, pass, false});
    }

    bool waiting() const { return !m_entries.isEmpty(); }

    QList<PartnerPass> waitingOf(qint64 codaluno, const QDate &day) const
    {
        QList<PartnerPass> passes;
        for (const Entry &entry : m_entries) {
            if (entry.pass.codaluno == codaluno && entry.pass.data == day)
                passes.append(entry.pass);
        }
        return passes;
    }

    // Throws DatabaseError; the pass it met and those after it wait.
    void writeDue()
    {
        // A server's write is committed when it returns; on SQLite, one inside a transaction
        // someone else opened is known to be in only once a write outside one finds it there.
        const bool committed =
            core::Database::engine() == core::Database::Engine::MariaDB || !core::Database::inTransaction();
        for (auto entry = m_entries.begin(); entry != m_entries.end();) {
            try {
                if (entry->maybeWritten)
                    insertUnlessPresent(entry->pass);
                else
                    insert(entry->pass);
            } catch (const core::DatabaseError &error) {
                if (error.connectionLost())
                    entry->maybeWritten = true;
                throw;
            }
            if (!committed) {
                entry->maybeWritten = true;
                ++entry;
                continue;
            }
            m_file.settle(entry->id, false);
            entry = m_entries.erase(entry);
        }
        m_file.removeIfSettled(m_entries.isEmpty());
    }

private:
    struct Entry
    {
        qint64 id = 0;
        PartnerPass pass;
        bool maybeWritten = false; // an earlier write may have been committed
    };

    core::JournalFile m_file;
    QList<Entry> m_entries;
};

std::map<QString, Journal> &journals()
{
    static std::map<QString, Journal> opened;
    return opened;
}

Journal &openJournal()
{
    const QString path = PartnerPassJournal::filePath();
    auto found = journals().find(path);
    if (found == journals().end())
        found = journals().emplace(path, Journal(path)).first;
    return found->second;
}

bool refusing = false; // the database refused the last write: logged once

} // namespace

QString PartnerPassJournal::filePath()
{
    if (!core::Database::isOpen())
        return {};
    const QString database =
        core::Database::engine() == core::Database::Engine::MariaDB ? core::Database::place() : QString();
    return QDir(core::Database::folder())
        .filePath(core::stationFileName(QStringLiteral("passes-pendentes"), database, QStringLiteral(".jsonl")));
}

void PartnerPassJournal::keep(const PartnerPass &pass)
{
    openJournal().add(pass);
}

bool PartnerPassJournal::writeDue()
{
    Journal &journal = openJournal();
    if (!journal.waiting())
        return true;
    try {
        const core::BriefLockWait briefly(LockWaitMs);
        journal.writeDue();
    } catch (const core::DatabaseError &error) {
        if (!std::exchange(refusing, true))
            core::logError(Procedure, error.description() + QStringLiteral(" (mantido em %1)").arg(journal.path()),
                           error.number());
        return false;
    }
    refusing = false;
    return true;
}

QList<PartnerPass> PartnerPassJournal::waitingOfToday(qint64 codaluno)
{
    return openJournal().waitingOf(codaluno, core::Clock::today());
}

void PartnerPassJournal::close()
{
    journals().clear();
    refusing = false;
}

} // namespace checkin
