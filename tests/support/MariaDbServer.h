#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

// The MariaDB server that the CTest fixture "MariaDb" starts for the whole run (tests that
// use it require the fixture). Its details come from the file the fixture writes.
struct MariaDbServer
{
    quint16 port = 0;
    QString socket;
    QString user;         // the test account, reached over TCP
    QString password;
    QString caFile;       // the CA that signed the server's certificate
    QString otherCaFile;  // a CA that did not

    // Fails the test loudly when the fixture did not run.
    static const MariaDbServer &instance();
    QString hostAndPort() const { return QStringLiteral("127.0.0.1:%1").arg(port); }
};

// A database of its own for one test, made on the fixture's server and dropped at the end;
// statements run as the server's administrator over the Unix socket.
class MariaDbScratch
{
public:
    MariaDbScratch();
    ~MariaDbScratch();
    MariaDbScratch(const MariaDbScratch &) = delete;
    MariaDbScratch &operator=(const MariaDbScratch &) = delete;

    const QString &name() const { return m_name; }
    // Runs one statement in this database; fails the test when it fails.
    void exec(const QString &sql, const QVariantList &values = {}) const;
    QSqlDatabase connection() const;

private:
    QString m_name;
    QString m_connection;
};
