/*
 * Acts as the gym's management program through one fixed connection name, with every statement
 * passed through the GymDatabase so that it suits the gym's engine. step cycles through four kinds
 * of change by the number of changes that succeeded, so a refused change is tried again in its own
 * kind at the next step. The hold methods open a transaction that stays open across calls and set
 * m_holding; while it is set, step does nothing, until releaseWriteLock or passInsertsFree ends
 * the hold. Any failing statement leaves its error text in m_lastError.
 */
#include "GymWriter.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace scenarios {

GymWriter::GymWriter(const GymDatabase &gym, const QDate &today, std::mt19937 &random)
    : m_gym(gym)
    , m_connection(QStringLiteral("gym-writer"))
    , m_today(today)
    , m_random(random)
{
    // This only registers the connection; open() must be called before any statement. Qt replaces
    // a connection of the same name, so a second writer would take over this one's connection.
    m_gym.addConnection(m_connection);
}

GymWriter::~GymWriter()
{
    // The temporary handle dies before removeDatabase, so no copy of the connection is in use when
    // it is removed.
    QSqlDatabase::database(m_connection, false).close();
    QSqlDatabase::removeDatabase(m_connection);
}

bool GymWriter::open()
{
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!m_gym.open(db)) {
        m_lastError = db.lastError().text();
        return false;
    }
    return true;
}

bool GymWriter::step()
{
    // A held lock counts as a step done, so the day records no failure while the long save stands.
    if (m_holding)
        return true;
    // The member is drawn at every step, whether or not this kind of change uses it, so the random
    // stream moves the same way whatever kind of change is next.
    const qint64 member = anyMember();
    bool done = false;
    // The kind comes from the changes done: after 5 successful changes, 5 % 4 = 1, so the next
    // step pays a bill.
    switch (m_changes % 4) {
    case 0:
        done = addMember();
        break;
    case 1:
        // Pays one unpaid bill. When there is none, the statement changes nothing but still counts
        // as done.
        done = run(QStringLiteral("UPDATE boletos SET pago = 1 WHERE chave = (SELECT chave FROM boletos "
                                  "WHERE coalesce(pago, 0) = 0 LIMIT 1)"));
        break;
    case 2:
        // Bars a drawn code, which may belong to no member.
        done = run(QStringLiteral("INSERT INTO pessoasbarradas (tipo, \"código\", motivo, licenca, Data) "
                                  "VALUES ('ALUNO', ?, 'BARRADO PELA RECEPÇÃO', 0, ?)"),
                   {member, m_today.toString(QStringLiteral("yyyy-MM-dd"))});
        break;
    default:
        done = run(QStringLiteral("INSERT INTO \"matrículas\" (codaluno) VALUES (?)"), {member});
        break;
    }
    if (done)
        ++m_changes;
    return done;
}

bool GymWriter::setReleaseSeconds(double seconds)
{
    // No WHERE clause, so every row of the settings table gets the new time.
    return run(QStringLiteral("UPDATE \"configurações\" SET timer = ?"), {seconds});
}

bool GymWriter::setCheckinSuffix(const QString &suffix)
{
    return run(QStringLiteral("UPDATE \"licença\" SET CheckIn = ?"), {suffix});
}

bool GymWriter::forgetLastAccess(qint64 member)
{
    return run(QStringLiteral("DELETE FROM LogAcesso WHERE TipoPessoa = 'ALUNO' AND Codigo = ?"), {member});
}

bool GymWriter::holdWriteLock()
{
    // BEGIN IMMEDIATE takes the file's write lock at once. The insert with codaluno 0 gives the
    // open transaction a write that COMMIT later saves.
    m_holding = run(QStringLiteral("BEGIN IMMEDIATE"))
                && run(QStringLiteral("INSERT INTO \"matrículas\" (codaluno) VALUES (0)"));
    // If either statement failed, whatever had begun is rolled back. The result of that ROLLBACK
    // is not checked.
    if (!m_holding)
        run(QStringLiteral("ROLLBACK"));
    return m_holding;
}

bool GymWriter::releaseWriteLock()
{
    // m_holding is cleared before the COMMIT, so step resumes even if the commit fails.
    m_holding = false;
    return run(QStringLiteral("COMMIT"));
}

bool GymWriter::holdPassInserts()
{
    QSqlQuery last(QSqlDatabase::database(m_connection, false));
    // The last key is read before locking. For example, with a last key of 41, the FOR UPDATE on
    // "chave > 41" matches no row, but under REPEATABLE READ, InnoDB locks the gap after 41, which
    // keeps any new row out.
    if (!last.exec(QStringLiteral("SELECT COALESCE(MAX(chave), 0) FROM FreePassUso")) || !last.next()) {
        m_lastError = last.lastError().text();
        return false;
    }
    // For this transaction only: the program's other writes keep the session's level.
    m_holding = run(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ"))
                && run(QStringLiteral("START TRANSACTION"))
                && run(QStringLiteral("SELECT chave FROM FreePassUso WHERE chave > ? FOR UPDATE"), {last.value(0)});
    if (!m_holding)
        run(QStringLiteral("ROLLBACK"));
    return m_holding;
}

bool GymWriter::holdHistoryInserts()
{
    m_holding = run(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ"))
                && run(QStringLiteral("START TRANSACTION"))
                && run(QStringLiteral("SELECT COUNT(*) FROM \"HISTÓRICO\" FOR UPDATE"));
    if (!m_holding)
        run(QStringLiteral("ROLLBACK"));
    return m_holding;
}

bool GymWriter::passInsertsFree()
{
    m_holding = false;
    // ROLLBACK ends any of the server holds and frees their locks; none of those holds wrote
    // anything.
    return run(QStringLiteral("ROLLBACK"));
}

bool GymWriter::run(const QString &statement, const QVariantList &values)
{
    QSqlQuery query(QSqlDatabase::database(m_connection, false));
    query.prepare(m_gym.sql(statement));
    // Values are bound by position, in the order of the statement's placeholders.
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (query.exec())
        return true;
    m_lastError = query.lastError().text();
    return false;
}

// A member who pays today for thirty days of the plan, with a PIN of their own. The write lock
// is taken first (waiting the busy timeout for it): a read that later turns into a write fails
// at once when a station wrote meanwhile.
bool GymWriter::addMember()
{
    // On the server this is a plain transaction. The file form needs BEGIN IMMEDIATE for the
    // lock-first reason given above.
    if (!run(m_gym.onServer() ? QStringLiteral("START TRANSACTION") : QStringLiteral("BEGIN IMMEDIATE")))
        return false;
    qint64 code = 0;
    {
        QSqlQuery next(QSqlDatabase::database(m_connection, false));
        if (!next.exec(QStringLiteral("SELECT coalesce(max(Codigo), 0) + 1 FROM alunos")) || !next.next()) {
            m_lastError = next.lastError().text();
            run(QStringLiteral("ROLLBACK"));
            return false;
        }
        // An empty alunos table gives code 1.
        code = next.value(0).toLongLong();
    }
    const QString name = QStringLiteral("NOVO ALUNO %1").arg(code);
    const QString pin = unusedPin(code);
    // unusedPin has already set m_lastError.
    if (pin.isEmpty()) {
        run(QStringLiteral("ROLLBACK"));
        return false;
    }
    // The plan runs out thirty days from today, the same length for every member this writer adds.
    const QString due = m_today.addDays(30).toString(QStringLiteral("yyyy-MM-dd"));
    const bool added =
        run(QStringLiteral("INSERT INTO alunos (Codigo, Nome, senha, visitas, datacad) VALUES (?, ?, ?, 0, ?)"),
            {code, name, pin, m_today.toString(QStringLiteral("yyyy-MM-dd"))})
        && run(QStringLiteral("INSERT INTO acesso (Tipo, \"código\", Nome, senha, datavencimento, \"horáriolivre\") "
                              "VALUES ('ALUNO', ?, ?, ?, ?, 1)"),
               {code, name, pin, due})
        && run(QStringLiteral("INSERT INTO \"matrículas\" (codaluno) VALUES (?)"), {code})
        && run(QStringLiteral("COMMIT"));
    // Any failed insert, or a failed COMMIT, rolls back the whole member, so no person ends up
    // half added.
    if (!added)
        run(QStringLiteral("ROLLBACK"));
    return added;
}

// "9" and five digits from the code, the next ones while another person has it: a PIN that
// names two people would decide for either.
QString GymWriter::unusedPin(qint64 code)
{
    QSqlQuery taken(QSqlDatabase::database(m_connection, false));
    taken.prepare(QStringLiteral("SELECT 1 FROM acesso WHERE senha = ?"));
    for (qint64 next = code; next < code + 100000; ++next) {
        // Five zero-padded digits of the candidate wrap at 100000. Code 7 gives "900007". If
        // "999999" is taken, the next candidate, 100000, gives "900000".
        const QString pin = QStringLiteral("9%1").arg(next % 100000, 5, 10, QLatin1Char('0'));
        taken.addBindValue(pin);
        if (!taken.exec()) {
            m_lastError = taken.lastError().text();
            return {};
        }
        // No row means that no one in acesso has this PIN.
        if (!taken.next())
            return pin;
    }
    // All 100000 candidates are taken.
    m_lastError = QStringLiteral("no PIN left");
    return {};
}

qint64 GymWriter::anyMember()
{
    // Any code from 1 to 100000, whether or not a member has it.
    return std::uniform_int_distribution<qint64>(1, 100000)(m_random);
}

} // namespace scenarios
