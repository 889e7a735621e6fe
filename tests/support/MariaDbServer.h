#pragma once

#include "core/database/DatabaseServer.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QtGlobal>
#include <optional>
#include <utility>
#include <vector>

namespace testing_support {

// The tests' MariaDB server: one mariadbd started as an ordinary process with its data in a
// folder under the build folder, on a Unix socket there and on a loopback port picked free
// when it starts, and stopped by its pid. The CTest fixture "mariadb" starts it before the
// tests that need it (the mariadb-fixture program) and stops it after them.
//
// It holds the check-in store's default database "quarbentolami" and its user
// "trevallinor" (password "kopr59"), who may use every database of the server. It speaks TLS
// with a certificate signed by the test CA.
class MariaDbServer
{
public:
    // The certificate files of the server's TLS.
    struct Certificates
    {
        QString ca; // the CA that signed the server's certificate
        QString cert;
        QString key;
        QString otherCa; // a CA that did not
    };

    static inline const QString User = QStringLiteral("trevallinor");
    static inline const QString Password = QStringLiteral("kopr59");

    QString folder;
    QString socket;
    quint16 port = 0;
    qint64 pid = 0;
    QString caFile;
    QString otherCaFile;
    QString certFile; // the server's own certificate and key
    QString keyFile;
    // More options of mariadbd, after the fixture's own (so they win), e.g. a larger buffer pool.
    QStringList extraOptions;

    // The server of the build's fixture; fails the calling test loudly when it is not running.
    static MariaDbServer fixture();

    // Creates the data afresh and starts the server; the error says why it did not start.
    // Without certificates it speaks no TLS.
    static std::optional<MariaDbServer> start(const QString &folder, const Certificates &certificates, QString *error,
                                              const QStringList &daemonOptions = {});
    // Starts the server again on the data kept in folder (a server stopped there, or a copy of
    // its data folder), on a loopback port picked free now.
    static std::optional<MariaDbServer> restart(const QString &folder, const Certificates &certificates, QString *error,
                                                const QStringList &daemonOptions = {});
    // Stops the server started in folder; true when none is left running.
    static bool stop(const QString &folder);
    // Runs mariadbd on the folder's data and waits until it answers: after stop(), the server
    // again as it was left, on the same port. False with the reason in error.
    bool launch(QString *error);

    // The folder of a server a test starts where "localhost" leads: the test programs' main
    // points the client library's default socket (MYSQL_UNIX_PORT) at its socket, as a server
    // on the station's own machine is reached. One per test process.
    static QString localFolder();
    static QString localSocket();

    // The station's account (User) on one of the server's databases, over the loopback port.
    static core::DatabaseServer account(quint16 port, const QString &database);
    // The settings of section "Geral" that lead the station to that account.
    static std::vector<std::pair<QString, QString>> settingsFor(const core::DatabaseServer &account);

    // The loopback address and port, as "host:port".
    QString hostAndPort() const { return QStringLiteral("127.0.0.1:%1").arg(port); }

    // A connection as root over the socket, through Qt's MySQL driver, opened; the name must
    // be unique in the process.
    QSqlDatabase admin(const QString &connectionName) const;
    // Runs statements as root; false (with the error) at the first that fails.
    bool run(const QStringList &statements, QString *error = nullptr) const;
    // The first value of a query run as root; invalid when it fails or finds nothing.
    QVariant value(const QString &sql) const;

    // The MariaDB ODBC driver library; empty when it is not installed.
    static QString odbcDriver();
};

} // namespace testing_support
