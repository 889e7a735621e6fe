/*
 * Runs the data centre's statements on a connection that is replaced, not reopened, when found
 * gone. connect keeps the login and calls open, which closes the connection in use and has the
 * succession set up a new one with the route, credentials and database. run prepares each
 * statement; only when that prepare failed because the link is gone does it call open again and
 * prepare once more on the new connection. Every driver error leaves as a DataCenterFailure built
 * by of.
 */
#include "biometrics/DataCenterLink.h"

#include <QStringList>
#include <utility>

namespace biometrics {

namespace {

// The client's errors of a connection that is gone: the server has gone away (2006), the
// connection was lost in a command (2013) or by a system error (2055).
bool connectionLost(const QSqlError &error)
{
    static const QStringList lost = {QStringLiteral("2006"), QStringLiteral("2013"), QStringLiteral("2055")};
    return lost.contains(error.nativeErrorCode());
}

} // namespace

DataCenterFailure DataCenterFailure::of(const QSqlError &driverError)
{
    // An empty native code becomes "0", so toInt gives 0 and the failure counts as answered; e.g.
    // "2013" gives 2013, inside the client range, so unanswered is true.
    const QSqlError error = core::mysqlError(driverError);
    const QString number = error.nativeErrorCode().isEmpty() ? QStringLiteral("0") : error.nativeErrorCode();
    const QString text = error.databaseText().isEmpty() ? error.text() : error.databaseText();
    // The client library's own errors (2000 to 2999) tell of the link, not of the server's data.
    const int code = number.toInt();
    return {number, text, code >= 2000 && code < 3000};
}

DataCenterLink::DataCenterLink(QString connectionName) : m_connections(std::move(connectionName))
{
}

std::optional<DataCenterFailure> DataCenterLink::connect(DataCenterLogin login)
{
    m_login = std::move(login);
    return open();
}

std::optional<DataCenterFailure> DataCenterLink::open()
{
    connection().close();
    QSqlError failure;
    m_connections.replace(m_login->driver, [this, &failure](QSqlDatabase &db) {
        core::applyRoute(db, m_login->route, m_login->user, m_login->password);
        // failure is captured by reference and read after replace returns; the lambda only reports
        // whether the database opened.
        failure = core::openOnServer(db, m_login->database);
        return !failure.isValid();
    });
    if (failure.isValid())
        return DataCenterFailure::of(failure);
    return std::nullopt;
}

std::optional<DataCenterFailure> DataCenterLink::run(QSqlQuery &query, const QString &sql, const QVariantList &values)
{
    if (!query.prepare(sql)) {
        if (!connectionLost(query.lastError()) && connection().isOpen())
            return DataCenterFailure::of(query.lastError());
        if (!m_login)
            return DataCenterFailure{QStringLiteral("0"), QStringLiteral("sem conexão com o DataCenter"), true};
        const bool forwardOnly = query.isForwardOnly();
        // The old query is dropped before open closes the connection it was prepared on.
        query = QSqlQuery();
        if (std::optional<DataCenterFailure> failure = open())
            return failure;
        query = QSqlQuery(connection());
        query.setForwardOnly(forwardOnly);
        if (!query.prepare(sql))
            return DataCenterFailure::of(query.lastError());
    }
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
        return DataCenterFailure::of(query.lastError());
    return std::nullopt;
}

} // namespace biometrics
