/*
 * Reads template rows on a SqlWorker thread. Each posted job builds a TemplateConnection over the
 * worker's one QSqlDatabase, opens it on first use and hands it to the caller's read function. A
 * DatabaseError closes the connection and reports the reason back unless the worker is stopping.
 * preparePage turns a page of rows into prepared templates on the search pool.
 */
#include "biometrics/TemplateReader.h"

#include "biometrics/ParallelSearch.h"

#include <atomic>

namespace biometrics {

PreparedPage preparePage(std::vector<TemplateRow> &&rows, const Stopped &stopped)
{
    PreparedPage page;
    page.rows = std::move(rows);
    page.prepared.resize(page.rows.size());
    std::vector<QString> refusals(page.rows.size());
    forEachInParallel(
        int(page.rows.size()),
        [&page, &refusals](int i) {
            // Each index writes only its own slots, so the workers need no lock.
            page.prepared[size_t(i)] = prepareStored(page.rows[size_t(i)].templateBytes, &refusals[size_t(i)]);
        },
        stopped);
    for (size_t i = 0; i < page.prepared.size(); ++i) {
        // If rows 1 and 3 of five are null, refused is 2 and firstRefusal comes from row 1. Rows
        // skipped after a stop also stay null and count, with an empty reason.
        if (!page.prepared[i] && page.refused++ == 0)
            page.firstRefusal = refusals[i];
    }
    return page;
}

TemplateConnection::TemplateConnection(QSqlDatabase &db, QString name, core::Database::NamedOpener opener)
    : m_db(db)
    , m_name(std::move(name))
    , m_opener(std::move(opener))
{
}

const QSqlDatabase &TemplateConnection::open()
{
    if (!m_db.isOpen()) {
        QString reason;
        if (!m_opener(m_name, &reason))
            throw core::DatabaseError(reason);
        // m_db refers to the worker's handle, so later jobs on this thread find it open.
        m_db = QSqlDatabase::database(m_name, false);
    }
    return m_db;
}

void TemplateConnection::close()
{
    m_db = QSqlDatabase();
    core::Database::closeNamed(m_name);
}

namespace {

// Each reader's connection is its thread's own, also where one process holds several readers.
QString uniqueConnectionName(const QString &prefix)
{
    static std::atomic<int> count{0};
    // Prefix "r" yields "r-1", then "r-2", counting across every reader in the process.
    return QStringLiteral("%1-%2").arg(prefix).arg(++count);
}

} // namespace

TemplateReader::TemplateReader(const QString &connectionPrefix)
    : m_worker(uniqueConnectionName(connectionPrefix), *this)
{
}

bool TemplateReader::post(const QString &dataFolder, Read read, Failed failed)
{
    return m_worker.post([opener = core::Database::namedOpener(dataFolder), name = m_worker.connectionName(),
                          stop = m_worker.stopRequest(), read = std::move(read),
                          failed = std::move(failed)](QSqlDatabase &db, const Reply &reply) {
        const Stopped stopped = [stop] { return stop->load(); };
        TemplateConnection connection(db, name, opener);
        try {
            read(connection, reply, stopped);
        } catch (const core::DatabaseError &error) {
            // Closed so that the next job reopens the connection instead of using the failed one.
            connection.close();
            if (failed && !stopped())
                reply([failed, reason = error.description()] { failed(reason); });
        }
    });
}

void TemplateReader::stop()
{
    m_worker.stop(std::chrono::seconds(2));
}

} // namespace biometrics
