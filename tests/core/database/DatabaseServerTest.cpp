#include "core/database/Database.h"
#include "core/database/DatabaseServer.h"
#include "support/MariaDbServer.h"
#include "support/StationFolder.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using testing_support::MariaDbServer;
using testing_support::TestDatabase;

// A CA set for the server makes TLS a must: the server's certificate is checked against it and
// its name against the host, and a server without TLS is refused before the account is sent.
class DatabaseServerTls : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!TestDatabase::onServer())
            GTEST_SKIP() << "needs the tests' MariaDB server";
        fixture = MariaDbServer::fixture();
        db.emplace();
        core::Database::close();
    }
    void TearDown() override { core::Database::close(); }

    // The station's account on the fixture's database of this process, checked against ca.
    static core::DatabaseServer account(const QString &ca)
    {
        core::DatabaseServer server = TestDatabase::server();
        server.caFile = ca;
        return server;
    }
    QString certificate(const QString &name) const { return QFileInfo(fixture.caFile).dir().filePath(name); }
    static QString sessionCipher()
    {
        QSqlQuery status = core::runQuery(QStringLiteral("SHOW SESSION STATUS LIKE 'Ssl_cipher'"));
        return status.next() ? status.value(1).toString() : QString();
    }

    MariaDbServer fixture;
    std::optional<TestDatabase> db; // the process's database on the fixture
};

TEST_F(DatabaseServerTls, TheRightCaGivesATlsSessionForTheSharedAndTheNamedConnections)
{
    QString error;
    ASSERT_TRUE(core::Database::openServer(account(fixture.caFile), QDir::tempPath(), &error)) << error.toStdString();
    EXPECT_FALSE(sessionCipher().isEmpty());
    EXPECT_EQ(core::queryValue(QStringLiteral("SELECT COUNT(*) FROM \"HISTÓRICO\"")).toInt(), 0);

    const QString named = QStringLiteral("tls-named");
    ASSERT_TRUE(core::Database::openNamed(named, QDir::tempPath(), &error)) << error.toStdString();
    QSqlQuery status =
        core::runQuery(QSqlDatabase::database(named, false), QStringLiteral("SHOW SESSION STATUS LIKE 'Ssl_cipher'"));
    ASSERT_TRUE(status.next());
    EXPECT_FALSE(status.value(1).toString().isEmpty());
    core::Database::closeNamed(named);
}

// The server ends the station's TLS connection: a read opens it again at once, and after a write
// that found it gone the probe logs in from its own thread; both through the relay, with TLS.
TEST_F(DatabaseServerTls, AConnectionTheServerEndedOpensAgainWithTls)
{
    QString error;
    ASSERT_TRUE(core::Database::openServer(account(fixture.caFile), QDir::tempPath(), &error)) << error.toStdString();
    const auto connectionId = [] { return core::queryValue(QStringLiteral("SELECT CONNECTION_ID()")); };
    const QVariant first = connectionId();

    TestDatabase::killStationConnection();
    const QVariant reopened = connectionId();
    EXPECT_NE(reopened, first);
    EXPECT_FALSE(sessionCipher().isEmpty());

    TestDatabase::killStationConnection();
    EXPECT_THROW(core::execute(QStringLiteral("DELETE FROM broadcast")), core::DatabaseError);
    EXPECT_TRUE(core::Database::serverLost());
    ASSERT_TRUE(QTest::qWaitFor([] { return !core::Database::serverLost(); }, 5000));
    EXPECT_NE(connectionId(), reopened);
    EXPECT_FALSE(sessionCipher().isEmpty());
}

TEST_F(DatabaseServerTls, ACertificateFromAnotherCaIsRefused)
{
    QString error;
    EXPECT_FALSE(core::Database::openServer(account(fixture.otherCaFile), QDir::tempPath(), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("certificado do servidor"))) << error.toStdString();
    EXPECT_FALSE(core::Database::isOpen());
}

// A second server of the test's own: first without TLS, then with a certificate of the right CA
// issued for another name. Neither is let through.
TEST_F(DatabaseServerTls, AServerWithoutTlsOrWithAnotherNamesCertificateIsRefused)
{
    const QString folder =
        QDir(QStringLiteral(STATION_MARIADB_DIR))
            .absoluteFilePath(QStringLiteral("../mariadb-tls-%1").arg(QCoreApplication::applicationPid()));
    QString error;
    std::optional<MariaDbServer> plain = MariaDbServer::start(folder, {}, &error);
    ASSERT_TRUE(plain) << error.toStdString();
    const auto stopServer = qScopeGuard([&] {
        MariaDbServer::stop(folder);
        QDir(folder).removeRecursively();
    });
    ASSERT_TRUE(plain->run({QStringLiteral("CREATE DATABASE estacao")}, &error)) << error.toStdString();
    core::DatabaseServer server = MariaDbServer::account(plain->port, QStringLiteral("estacao"));
    ASSERT_TRUE(core::Database::openServer(server, QDir::tempPath(), &error))
        << "without a CA it is plain text: " << error.toStdString();
    EXPECT_TRUE(sessionCipher().isEmpty());
    core::Database::close();

    server.caFile = fixture.caFile;
    EXPECT_FALSE(core::Database::openServer(server, QDir::tempPath(), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("não aceita TLS"))) << error.toStdString();
    EXPECT_EQ(plain->value(QStringLiteral("SHOW GLOBAL STATUS LIKE 'Ssl_accepts'")).toInt(), 0);

    std::optional<MariaDbServer> otherName =
        MariaDbServer::restart(folder,
                               {fixture.caFile, certificate(QStringLiteral("other-name.pem")),
                                certificate(QStringLiteral("other-name.key")), fixture.otherCaFile},
                               &error);
    ASSERT_TRUE(otherName) << error.toStdString();
    server.port = otherName->port;
    EXPECT_FALSE(core::Database::openServer(server, QDir::tempPath(), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("certificado do servidor"))) << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("127.0.0.1"))) << error.toStdString();
    EXPECT_FALSE(core::Database::isOpen());
}

// Qt's MySQL driver reads a prepared statement's error text as Latin-1; the server wrote it in
// UTF-8. The text is read again as UTF-8 when it is such a text, and left alone otherwise.
TEST(MysqlError, TheServersUtf8TextIsReadAgainOnlyWhenItWasReadAsLatin1)
{
    const struct
    {
        QString driverRead;
        QString meant;
    } cases[] = {
        {QString::fromLatin1(QByteArray("Table 'db.HIST\xc3\x93RICO' doesn't exist")),
         QStringLiteral("Table 'db.HISTÓRICO' doesn't exist")},
        {QStringLiteral("Tabela 'db.HISTÓRICO' não existe"), QStringLiteral("Tabela 'db.HISTÓRICO' não existe")},
        {QStringLiteral("Unknown column 'x'"), QStringLiteral("Unknown column 'x'")},
        {QStringLiteral("Duplicate entry 'Łukasz'"), QStringLiteral("Duplicate entry 'Łukasz'")},
    };
    for (const auto &c : cases) {
        const QSqlError read(QStringLiteral("QMYSQL: Unable to execute query"), c.driverRead, QSqlError::StatementError,
                             QStringLiteral("1146"));
        const QSqlError meant = core::mysqlError(read);
        EXPECT_EQ(meant.databaseText(), c.meant);
        EXPECT_EQ(meant.driverText(), read.driverText());
        EXPECT_EQ(meant.nativeErrorCode(), QStringLiteral("1146"));
    }
}

// On the tests' server: an accented table's name reaches the error and the error log whole, from
// a statement the driver prepares and from one the station's connection runs.
class ServerErrorText : public DatabaseServerTls
{
};

TEST_F(ServerErrorText, AnAccentedTableNameArrivesWhole)
{
    testing_support::StationFolder folder;
    const QString missing = QStringLiteral("HISTÓRICO_AUSENTE");
    ASSERT_TRUE(core::Database::openServer(TestDatabase::server(), QDir::tempPath()));
    {
        QSqlQuery prepared(core::Database::connection());
        EXPECT_FALSE(prepared.prepare(QStringLiteral("SELECT * FROM \"%1\" WHERE Aluno = ?").arg(missing)));
        EXPECT_TRUE(core::mysqlError(prepared.lastError()).databaseText().contains(missing))
            << core::mysqlError(prepared.lastError()).text().toStdString();
    }
    try {
        core::runQuery(QStringLiteral("SELECT * FROM \"%1\"").arg(missing));
        ADD_FAILURE() << "the table does not exist";
    } catch (const core::DatabaseError &error) {
        EXPECT_TRUE(error.description().contains(missing)) << error.description().toStdString();
    }
    const QStringList logged = folder.errorLog();
    ASSERT_FALSE(logged.isEmpty());
    EXPECT_TRUE(logged.last().contains(missing)) << logged.last().toStdString();
}

} // namespace
