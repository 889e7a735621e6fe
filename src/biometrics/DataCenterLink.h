#pragma once

#include "core/database/ConnectionSuccession.h"
#include "core/database/DatabaseServer.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariantList>
#include <optional>

namespace biometrics {

// A failed statement of the data centre: the server's error number and its text. unanswered:
// the server was not reached or did not answer (a client error: no connection, a lost one, no
// answer in time), so nothing is known of what it holds; else the server answered with an error.
struct DataCenterFailure
{
    QString number;
    QString text;
    bool unanswered = false;

    static DataCenterFailure of(const QSqlError &driverError);
};

// What the data centre's connection logs in with.
struct DataCenterLogin
{
    QString driver;
    core::MysqlRoute route;
    QString user;
    QString password;
    QString database;
};

// The data centre's connection, used on one thread alone. A connection found gone is never opened
// again in place: a new one takes its place once its login and its choice of the database worked,
// so that a statement still held on the old one meets a closed connection, never a client that a
// login failed half-way freed.
class DataCenterLink
{
public:
    explicit DataCenterLink(QString connectionName);

    // Closes the connection in use and opens one with login, kept for the openings after it.
    std::optional<DataCenterFailure> connect(DataCenterLogin login);
    // Whether a login was given.
    bool configured() const { return m_login.has_value(); }
    QSqlDatabase connection() const { return m_connections.connection(); }
    // Prepares sql on query and runs it with the values. A statement that could not be prepared
    // because the connection is gone (the server went away or cut it while idle, or it could not
    // be opened last time) never ran: a new connection takes its place, and query is prepared
    // there once more. One lost after it was sent may have run and is not repeated.
    std::optional<DataCenterFailure> run(QSqlQuery &query, const QString &sql, const QVariantList &values = {});
    // Closes and removes every connection.
    void close() { m_connections.closeAll(); }

private:
    std::optional<DataCenterFailure> open();

    core::ConnectionSuccession m_connections;
    std::optional<DataCenterLogin> m_login;
};

} // namespace biometrics
