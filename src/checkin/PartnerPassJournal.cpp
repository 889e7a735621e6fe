/*
 * Keeps validated partner passes as JSON records in a journal for each database, and later turns
 * each record into a FreePassUso row. keep() appends a record without touching the database.
 * writeDue() inserts the waiting records under a short lock wait; after a refusal, only the first
 * failure is logged until the next success or close(). Each insert that succeeds releases the
 * member's claim. Journals are opened lazily, one per journal file path, in a function-local map;
 * appendRefused() and finish() reach every journal opened, and close() forgets them all.
 */
#include "checkin/PartnerPassJournal.h"

#include "core/Clock.h"
#include "core/database/Database.h"
#include "core/database/JournalledWrites.h"
#include "core/database/MemberClaims.h"
#include "core/database/SqlDialect.h"
#include "core/files/FileReplacement.h"
#include "core/log/ErrorLog.h"

#include <QDir>
#include <QJsonObject>
#include <map>
#include <optional>

namespace checkin {

namespace {

// Passed to the journal as its procedure name and used as the source of this file's error-log
// entries.
const QString Procedure = QStringLiteral("PartnerPassJournal");

// Nine columns. Both insert forms bind eight values in this order, with GymPass given as the
// literal 1 in the SQL.
const QString Columns = QStringLiteral("INSERT INTO FreePassUso (codaluno, Data, DataValidade, GymPass, TotalPass, "
                                       "InfoGymPass, RetGymPass, Usuario, HorarioValidadeDeAte) ");

QJsonObject passRecord(const PartnerPass &pass)
{
    // These field names are the ones passOf reads back. A null usuario goes in as a null QString,
    // and passOf turns a null text back into a null QVariant.
    return {{QStringLiteral("codaluno"), pass.codaluno},
            {QStringLiteral("data"), core::journalDay(pass.data)},
            {QStringLiteral("totalPass"), pass.totalPass},
            {QStringLiteral("infoGymPass"), pass.infoGymPass},
            {QStringLiteral("retGymPass"), pass.retGymPass},
            {QStringLiteral("usuario"), core::journalText(pass.usuario.isNull() ? QString() : pass.usuario.toString())},
            {QStringLiteral("horarioValidadeDeAte"), pass.horarioValidadeDeAte}};
}

std::optional<PartnerPass> passOf(const QJsonObject &record)
{
    PartnerPass pass;
    pass.codaluno = record.value(QStringLiteral("codaluno")).toInteger();
    pass.data = core::journalDayOf(record.value(QStringLiteral("data")));
    pass.totalPass = record.value(QStringLiteral("totalPass")).toBool();
    pass.infoGymPass = record.value(QStringLiteral("infoGymPass")).toString();
    pass.retGymPass = record.value(QStringLiteral("retGymPass")).toString();
    const QString usuario = core::journalTextOf(record.value(QStringLiteral("usuario")));
    pass.usuario = usuario.isNull() ? QVariant() : QVariant(usuario);
    pass.horarioValidadeDeAte = record.value(QStringLiteral("horarioValidadeDeAte")).toString();
    // A record without a positive member code or a valid date gives no pass. Journal's constructor
    // hands this same test to the journal as its record check.
    if (pass.codaluno <= 0 || !pass.data.isValid())
        return std::nullopt;
    return pass;
}

QVariantList values(const PartnerPass &pass)
{
    // The same date fills both Data and DataValidade. An empty stay binds NULL instead of an empty
    // string.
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
    // The second copy of the values is the WHERE clause's evidence. Dropping the flag leaves seven
    // values for its seven placeholders, after the SELECT's eight, which makes fifteen bound
    // values in all. The fields are compared with IS so that a null value can match a null column.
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

// Once the row is in, every station sees it: the claim that kept others from asking goes.
void write(const QJsonObject &record, bool maybeWritten)
{
    const PartnerPass pass = *passOf(record);
    // maybeWritten selects the guarded insert, which adds nothing when an identical row already
    // stands.
    if (maybeWritten)
        insertUnlessPresent(pass);
    else
        insert(pass);
    // If either insert throws, this line is not reached and the member's claim stays held.
    core::MemberClaims::release(pass.codaluno);
}

// The passes of one database not yet known to be in it, and their file.
class Journal
{
public:
    // With no database open, openJournal passes an empty folder here. write is the journal's
    // writer and passOf is its record check.
    Journal(const QString &folder, const QString &database)
        : m_writes(folder, core::PartnerPassJournalStem, database, Procedure,
                   QStringLiteral(": passe mantido só na memória"), core::FileReplacement::sharedSync(), write,
                   [](const QJsonObject &record) { return passOf(record).has_value(); })
    {
    }

    const QString &path() const { return m_writes.path(); }
    void add(const PartnerPass &pass) { m_writes.add(passRecord(pass), false); }
    bool waiting() const { return m_writes.hasDue(); }
    void appendRefused() { m_writes.appendRefused(); }
    void finish() { m_writes.close(QStringLiteral("passe(s) de parceiro")); }
    // Throws DatabaseError; the pass it met and those after it wait.
    void writeDue() { m_writes.writeDue(); }

    QList<PartnerPass> waitingOf(qint64 codaluno, const QDate &day) const
    {
        QList<PartnerPass> passes;
        for (const core::JournalledWrites::Entry &entry : m_writes.entries()) {
            // Entries are scanned in the order entries() gives them, keeping those for this member
            // and day.
            const PartnerPass pass = *passOf(entry.record);
            if (pass.codaluno == codaluno && pass.data == day)
                passes.append(pass);
        }
        return passes;
    }

private:
    core::JournalledWrites m_writes;
};

std::map<QString, Journal> &journals()
{
    core::FileReplacement::sharedSync(); // outlives the journals, which hand it their files' removal at the end
    // Keyed by journal file path, so each database opened keeps its own journal. A switch of
    // database leaves the earlier journal and its waiting passes in the map.
    static std::map<QString, Journal> opened;
    return opened;
}

Journal &openJournal()
{
    // With no database open, the path is empty and the journal under the empty key is used.
    const QString path = PartnerPassJournal::filePath();
    auto found = journals().find(path);
    if (found == journals().end())
        found = journals()
                    .emplace(path, Journal(path.isEmpty() ? QString() : core::Database::folder(),
                                           core::JournalledWrites::openDatabase()))
                    .first;
    return found->second;
}

// Reset to false after each writeDue that succeeds and by close(), so the next run of refusals
// logs its first failure.
bool refusing = false; // the database refused the last write: logged once

} // namespace

QString PartnerPassJournal::filePath()
{
    // The file name comes from the same stem and database that Journal's constructor passes to
    // JournalledWrites.
    if (!core::Database::isOpen())
        return {};
    return QDir(core::Database::folder())
        .filePath(
            core::JournalledWrites::fileName(core::PartnerPassJournalStem, core::JournalledWrites::openDatabase()));
}

void PartnerPassJournal::keep(const PartnerPass &pass)
{
    openJournal().add(pass);
}

bool PartnerPassJournal::writeDue()
{
    Journal &journal = openJournal();
    // With nothing waiting, the result is true without asking the database or shortening its lock
    // wait.
    if (!journal.waiting())
        return true;
    try {
        // The shorter lock wait lasts only for the scope of this write, so a locked table fails
        // within LockWaitMs and the member does not wait longer.
        const core::BriefLockWait briefly(LockWaitMs);
        journal.writeDue();
    } catch (const core::DatabaseError &error) {
        // std::exchange returns the flag's earlier value, so only the first failure since the last
        // success or close is logged, together with the journal's path.
        if (!std::exchange(refusing, true))
            core::logError(Procedure, error.description() + QStringLiteral(" (mantido em %1)").arg(journal.path()),
                           error.number());
        return false;
    }
    refusing = false;
    return true;
}

void PartnerPassJournal::appendRefused()
{
    // Covers every journal opened since the last close, not only the journal of the open database.
    for (auto &[path, journal] : journals())
        journal.appendRefused();
}

void PartnerPassJournal::finish()
{
    for (auto &[path, journal] : journals())
        journal.finish();
}

QList<PartnerPass> PartnerPassJournal::waitingOfToday(qint64 codaluno)
{
    return openJournal().waitingOf(codaluno, core::Clock::today());
}

void PartnerPassJournal::close()
{
    // Destroys each Journal along with its JournalledWrites, and clears refusing so a fresh run
    // logs its first refusal.
    journals().clear();
    refusing = false;
}

} // namespace checkin
