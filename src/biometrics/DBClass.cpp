/*
 * Reads and writes fingerprint templates through a database connection whose name is unique to
 * each DBClass: Biometrics holds templates with their identifier and finger, enroll holds
 * enrolment templates by ID. Full reads go page by page in Index order through TemplatePages,
 * optionally limited to staff codes, and are joined into one vector. OpenDB probes both tables'
 * columns and closes the connection again if either probe fails.
 */
#include "biometrics/DBClass.h"

#include "core/database/Database.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <atomic>
#include <iterator>

namespace biometrics {

namespace {

// Staff users' codes start with "U", and no other kind's letter sorts after it.
const QString StaffCodesFrom = QStringLiteral("U");

QString newConnectionName()
{
    // Atomic so objects made on different threads still get distinct names; the first is
    // biometrics-1.
    static std::atomic<int> count{0};
    return QStringLiteral("biometrics-%1").arg(++count);
}

} // namespace

// The values are numbers and a constant, written into the text: one statement a page, no
// statement prepared on the server for it.
void TemplatePages::read(const QSqlDatabase &db, const Filter &filter,
                         const std::function<bool(std::vector<TemplateRow> &&page)> &visit)
{
    // Keyset paging: each page asks for Index greater than the last row's, so rows are neither
    // skipped nor repeated, and with no filter.after the first page has no lower bound.
    std::optional<qint32> after = filter.after;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    for (;;) {
        QStringList conditions;
        if (after)
            conditions << QStringLiteral("\"Index\" > %1").arg(*after);
        if (filter.staffOnly)
            conditions << QStringLiteral("identificador >= '%1'").arg(StaffCodesFrom);
        QString sql = QStringLiteral("SELECT \"Index\", template, identificador, dedo FROM Biometrics");
        if (!conditions.isEmpty())
            sql += QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
        sql += QStringLiteral(" ORDER BY \"Index\" LIMIT %1").arg(PageRows);
        if (!query.exec(sql))
            throw core::DatabaseError(query.lastError().text());
        std::vector<TemplateRow> page;
        page.reserve(PageRows);
        while (query.next())
            page.push_back({qint32(query.value(0).toLongLong()), query.value(1).toByteArray(),
                            query.value(2).toString(), query.value(3).toInt()});
        if (query.lastError().isValid())
            throw core::DatabaseError(query.lastError().text());
        // Releases the result before the next exec on the same query object.
        query.finish();
        // A short page is the last; when the total is an exact multiple of PageRows, one more
        // query returns an empty page, which is still passed to visit before the read stops.
        const bool last = page.size() < size_t(PageRows);
        if (!page.empty())
            after = page.back().Index;
        // A visit returning false stops the reading after the current page.
        if (!visit(std::move(page)) || last)
            return;
    }
}

std::optional<TemplateRow> readTemplateRow(const QSqlDatabase &db, qint32 Index)
{
    QSqlQuery query = core::runQuery(
        db, QStringLiteral("SELECT \"Index\", template, identificador, dedo FROM Biometrics WHERE \"Index\" = ?"),
        {Index});
    if (!query.next())
        return std::nullopt;
    return TemplateRow{qint32(query.value(0).toLongLong()), query.value(1).toByteArray(), query.value(2).toString(),
                       query.value(3).toInt()};
}

DBClass::DBClass(std::function<bool()> staffOnly) : m_staffOnly(std::move(staffOnly)), m_connection(newConnectionName())
{
}

DBClass::~DBClass()
{
    closeDB();
}

bool DBClass::OpenDB(const QString &PastaBancoDados)
{
    m_failure.clear();
    if (!core::Database::openNamed(m_connection, PastaBancoDados, &m_failure))
        return false;
    try {
        const QSqlDatabase db = QSqlDatabase::database(m_connection, false);
        // LIMIT 0 fetches no rows; each query only checks that its table and columns exist.
        core::runQuery(db, QStringLiteral("SELECT \"Index\", template, identificador, dedo FROM Biometrics LIMIT 0"));
        core::runQuery(db, QStringLiteral("SELECT ID, template FROM enroll LIMIT 0"));
    } catch (const core::DatabaseError &error) {
        m_failure = error.description();
        closeDB();
        return false;
    }
    return true;
}

void DBClass::closeDB()
{
    core::Database::closeNamed(m_connection);
}

void DBClass::clearDB()
{
    core::runQuery(QSqlDatabase::database(m_connection, false), QStringLiteral("DELETE FROM enroll"));
}

qint32 DBClass::AddTemplate(const QByteArray &templateBytes, const QString &identificador, int IndiceDedo)
{
    const QSqlQuery insert =
        core::runQuery(QSqlDatabase::database(m_connection, false),
                       QStringLiteral("INSERT INTO Biometrics (template, identificador, dedo) VALUES (?, ?, ?)"),
                       {templateBytes, identificador, qint16(IndiceDedo)});
    // The new row's Index, as the driver reports it.
    return qint32(insert.lastInsertId().toLongLong());
}

std::vector<TemplateRow> DBClass::getTemplates()
{
    return rows(std::nullopt);
}

std::vector<TemplateRow> DBClass::getTemplatesAcimaIndex(qint32 Index)
{
    return rows(Index);
}

std::vector<TemplateRow> DBClass::rows(std::optional<qint32> after)
{
    // staffOnly is asked once for each read; with no function given the filter is off.
    const TemplatePages::Filter filter{after, m_staffOnly && m_staffOnly()};
    std::vector<TemplateRow> rows;
    // The connection is looked up without being opened, so OpenDB must have opened it first.
    TemplatePages::read(QSqlDatabase::database(m_connection, false), filter, [&rows](std::vector<TemplateRow> &&page) {
        rows.insert(rows.end(), std::make_move_iterator(page.begin()), std::make_move_iterator(page.end()));
        return true;
    });
    return rows;
}

std::optional<QByteArray> DBClass::getTemplate(int ID)
{
    QSqlQuery query = core::runQuery(QSqlDatabase::database(m_connection, false),
                                     QStringLiteral("SELECT template FROM enroll WHERE ID = ?"), {ID});
    if (!query.next())
        return std::nullopt;
    return query.value(0).toByteArray();
}

} // namespace biometrics
