/*
 * Runs a private MariaDB server for tests. start wipes a folder and fills it with
 * mariadb-install-db, then creates a database and the test account. In between, restart picks a
 * free loopback port and launch runs mariadbd detached, records socket, port, pid and CA paths in
 * server.ini, and polls until it answers. fixture reads server.ini back in a test process, and
 * stop ends the server by its recorded pid. run and value talk to it as root over the Unix socket
 * through short-lived named connections.
 */
#include "support/MariaDbServer.h"

#include "core/settings/SettingKeys.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTcpServer>
#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <unistd.h>

namespace testing_support {

namespace {

const QString InfoFile = QStringLiteral("server.ini");
const QString SocketFile = QStringLiteral("mysqld.sock");
// Install may take up to 2 minutes, readiness 1 minute and stopping 30 s, each checked every 100
// ms.
constexpr int InstallMs = 120000;
constexpr int ReadyMs = 60000;
constexpr int StopMs = 30000;
constexpr int PollMs = 100;

QString infoPath(const QString &folder)
{
    return QDir(folder).filePath(InfoFile);
}

// The options both programs take; mariadbd runs as root only when told so. Temporary files stay
// in the folder: /tmp may hold another server's.
QStringList commonOptions(const QString &folder)
{
    // MariaDB takes --no-defaults only as the first option, so no system option file changes these
    // servers.
    QStringList options = {QStringLiteral("--no-defaults"),
                           QStringLiteral("--datadir=") + QDir(folder).filePath("data"),
                           QStringLiteral("--tmpdir=") + QDir(folder).filePath("tmp")};
    // As root, mariadbd refuses to run unless told which user to be.
    if (geteuid() == 0)
        options << QStringLiteral("--user=root");
    return options;
}

std::optional<quint16> freeLoopbackPort()
{
    // Listening on port 0 lets the system pick a free port, which is released again when probe
    // goes out of scope.
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return std::nullopt;
    return probe.serverPort();
}

// Alive and not a zombie left for a parent that does not reap it.
bool processAlive(qint64 pid)
{
    // Signal 0 only checks that the process exists. A pid of 0 or below would address a process
    // group instead, so it counts as not alive.
    if (pid <= 0 || kill(pid_t(pid), 0) != 0)
        return false;
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    // When /proc cannot be read, existence alone decides.
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray line = stat.readAll();
    // The state follows the last ')', since the command name may hold spaces: in "123 (mariadbd)
    // Z", close is 13 and position 15 holds "Z".
    const int close = line.lastIndexOf(')');
    return close < 0 || line.mid(close + 2, 1) != "Z";
}

QString programPath(const QString &name)
{
    // PATH is searched first, then the sbin and bin folders, where mariadbd is often found off a
    // user's PATH.
    QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        path = QStandardPaths::findExecutable(name, {QStringLiteral("/usr/sbin"), QStringLiteral("/usr/bin")});
    return path;
}

} // namespace

MariaDbServer MariaDbServer::fixture()
{
    MariaDbServer server;
    server.folder = QStringLiteral(STATION_MARIADB_DIR);
    QSettings info(infoPath(server.folder), QSettings::IniFormat);
    server.socket = info.value(QStringLiteral("socket")).toString();
    server.port = quint16(info.value(QStringLiteral("port")).toUInt());
    server.pid = info.value(QStringLiteral("pid")).toLongLong();
    server.caFile = info.value(QStringLiteral("ca")).toString();
    server.otherCaFile = info.value(QStringLiteral("otherCa")).toString();
    // The failure is recorded, but the server is still returned. Without server.ini every value is
    // empty or zero, and pid 0 counts as not running.
    if (!processAlive(server.pid))
        ADD_FAILURE() << "the tests' MariaDB server is not running: the CTest fixture \"mariadb\" starts it "
                         "(mariadb-server must be installed); see "
                      << QDir(server.folder).filePath(QStringLiteral("error.log")).toStdString();
    return server;
}

QString MariaDbServer::localFolder()
{
    // The process id keeps parallel test processes in separate folders.
    return QDir::cleanPath(
        QStringLiteral(STATION_MARIADB_DIR "/../mariadb-local-%1").arg(QCoreApplication::applicationPid()));
}

QString MariaDbServer::localSocket()
{
    return QDir(localFolder()).filePath(SocketFile);
}

std::optional<MariaDbServer> MariaDbServer::start(const QString &folder, const Certificates &certificates,
                                                  QString *error, const QStringList &daemonOptions)
{
    // error must not be null here: every failure writes the reason through it.
    const auto fail = [error](const QString &why) {
        *error = why;
        return std::nullopt;
    };
    // A server still recorded in the folder is stopped before its files are removed.
    stop(folder);
    QDir(folder).removeRecursively();
    if (!QDir().mkpath(QDir(folder).filePath(QStringLiteral("tmp"))))
        return fail(QStringLiteral("cannot create %1").arg(folder));
    const QString installer = programPath(QStringLiteral("mariadb-install-db"));
    if (installer.isEmpty())
        return fail(QStringLiteral("mariadb-install-db not found: install mariadb-server"));

    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    // With normal root authentication, admin can log in as root with no password.
    install.start(installer, commonOptions(folder) << QStringLiteral("--auth-root-authentication-method=normal")
                                                   << QStringLiteral("--skip-test-db"));
    if (!install.waitForFinished(InstallMs) || install.exitCode() != 0)
        return fail(QStringLiteral("mariadb-install-db failed: ") + QString::fromLocal8Bit(install.readAll()));

    // If launch fails, restart's error and empty result pass straight through. The database and
    // user are made only on a server that answers.
    std::optional<MariaDbServer> server = restart(folder, certificates, error, daemonOptions);
    QString why;
    if (server
        && !server->run({QStringLiteral("CREATE DATABASE quarbentolami"),
                         QStringLiteral("CREATE USER '%1'@'%' IDENTIFIED BY '%2'").arg(User, Password),
                         QStringLiteral("GRANT ALL PRIVILEGES ON *.* TO '%1'@'%'").arg(User)},
                        &why))
        return fail(why);
    return server;
}

std::optional<MariaDbServer> MariaDbServer::restart(const QString &folder, const Certificates &certificates,
                                                    QString *error, const QStringList &daemonOptions)
{
    // The data directory is kept, but each restart takes a new port.
    stop(folder);
    if (!QDir().mkpath(QDir(folder).filePath(QStringLiteral("tmp")))) {
        *error = QStringLiteral("cannot create %1").arg(folder);
        return std::nullopt;
    }
    const std::optional<quint16> port = freeLoopbackPort();
    if (!port) {
        *error = QStringLiteral("no free loopback port");
        return std::nullopt;
    }
    MariaDbServer server;
    server.folder = folder;
    server.socket = QDir(folder).filePath(SocketFile);
    server.port = *port;
    server.caFile = certificates.ca;
    server.otherCaFile = certificates.otherCa;
    server.certFile = certificates.cert;
    server.keyFile = certificates.key;
    server.extraOptions = daemonOptions;
    if (!server.launch(error))
        return std::nullopt;
    return server;
}

bool MariaDbServer::launch(QString *error)
{
    const QString daemon = programPath(QStringLiteral("mariadbd"));
    if (daemon.isEmpty()) {
        *error = QStringLiteral("mariadbd not found: install mariadb-server");
        return false;
    }
    // Nothing waits for the disk: a commit goes to the system, and tables and pages go through the
    // system's cache (not O_DIRECT, the server's default) and are never synced, so that a busy
    // machine's disk does not hold up the tests and the day. Stopping the process loses nothing.
    QStringList launchOptions = commonOptions(folder)
                                << QStringLiteral("--innodb-flush-log-at-trx-commit=2")
                                << QStringLiteral("--innodb-flush-method=nosync")
                                << QStringLiteral("--socket=") + socket << QStringLiteral("--port=%1").arg(port)
                                << QStringLiteral("--bind-address=127.0.0.1")
                                << QStringLiteral("--pid-file=") + QDir(folder).filePath(QStringLiteral("mysqld.pid"))
                                << QStringLiteral("--log-error=") + QDir(folder).filePath(QStringLiteral("error.log"))
                                << QStringLiteral("--skip-name-resolve")
                                << QStringLiteral("--innodb-buffer-pool-size=16M");
    // TLS options are added only when a CA is given, and the certificate and key are then passed
    // as they are.
    if (!caFile.isEmpty())
        launchOptions << QStringLiteral("--ssl-ca=") + caFile << QStringLiteral("--ssl-cert=") + certFile
                      << QStringLiteral("--ssl-key=") + keyFile;
    // Extra options come last, so a later value of the same option wins.
    launchOptions += extraOptions;
    // Its output goes to its error log, not to the fixture's pipes, which the server outlives.
    QProcess daemonProcess;
    daemonProcess.setProgram(daemon);
    daemonProcess.setArguments(launchOptions);
    daemonProcess.setWorkingDirectory(folder);
    daemonProcess.setStandardOutputFile(QProcess::nullDevice());
    daemonProcess.setStandardErrorFile(QProcess::nullDevice());
    // Detached, the server outlives the test process, and pid receives its id.
    if (!daemonProcess.startDetached(&pid)) {
        *error = QStringLiteral("mariadbd did not start");
        return false;
    }

    // server.ini is written before the readiness wait, so stop can find the pid even when that
    // wait fails.
    QSettings info(infoPath(folder), QSettings::IniFormat);
    info.setValue(QStringLiteral("socket"), socket);
    info.setValue(QStringLiteral("port"), port);
    info.setValue(QStringLiteral("pid"), pid);
    info.setValue(QStringLiteral("ca"), caFile);
    info.setValue(QStringLiteral("otherCa"), otherCaFile);
    info.sync();

    QElapsedTimer waited;
    waited.start();
    QString why;
    // The loop gives up early if the process dies, or after 60 s.
    while (!run({QStringLiteral("SELECT 1")}, &why)) {
        if (!processAlive(pid) || waited.elapsed() > ReadyMs) {
            *error = QStringLiteral("mariadbd is not answering (%1); see %2/error.log").arg(why, folder);
            return false;
        }
        QThread::msleep(PollMs);
    }
    return true;
}

bool MariaDbServer::stop(const QString &folder)
{
    // A folder without server.ini yields pid 0, which counts as already stopped.
    QSettings info(infoPath(folder), QSettings::IniFormat);
    const qint64 pid = info.value(QStringLiteral("pid")).toLongLong();
    if (!processAlive(pid))
        return true;
    kill(pid_t(pid), SIGTERM);
    QElapsedTimer waited;
    waited.start();
    while (processAlive(pid) && waited.elapsed() < StopMs)
        QThread::msleep(PollMs);
    // SIGKILL follows only after 30 s of SIGTERM; the result is checked at once afterwards.
    if (processAlive(pid))
        kill(pid_t(pid), SIGKILL);
    return !processAlive(pid);
}

QSqlDatabase MariaDbServer::admin(const QString &connectionName) const
{
    // The caller owns the named connection, must check isOpen, and must call removeDatabase after
    // its last handle is gone.
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), connectionName);
    db.setUserName(QStringLiteral("root"));
    db.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + socket);
    db.open();
    return db;
}

bool MariaDbServer::run(const QStringList &statements, QString *error) const
{
    // The object's address keeps two servers' connections apart, and the name is freed after each
    // call, so it can be reused.
    const QString name = QStringLiteral("mariadb-admin-%1").arg(quintptr(this));
    bool ok = true;
    {
        QSqlDatabase db = admin(name);
        ok = db.isOpen();
        // If the connection fails, no statement runs. Otherwise the first failing statement stops
        // the rest and gives its text with the error.
        if (!ok && error)
            *error = db.lastError().text();
        for (const QString &statement : statements) {
            if (!ok)
                break;
            QSqlQuery query(db);
            ok = query.exec(statement);
            if (!ok && error)
                *error = statement + QStringLiteral(": ") + query.lastError().text();
        }
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

QVariant MariaDbServer::value(const QString &sql) const
{
    const QString name = QStringLiteral("mariadb-value-%1").arg(quintptr(this));
    QVariant found;
    {
        QSqlDatabase db = admin(name);
        QSqlQuery query(db);
        // An empty QVariant comes back on a failed query or no rows; only the first column of the
        // first row is read.
        if (query.exec(sql) && query.next())
            found = query.value(0);
    }
    QSqlDatabase::removeDatabase(name);
    return found;
}

QString MariaDbServer::odbcDriver()
{
    // Fixed library folders are searched for the MariaDB ODBC driver; the result is empty when it
    // is in none of them.
    for (const QString &folder :
         {QStringLiteral("/usr/lib/x86_64-linux-gnu/odbc"), QStringLiteral("/usr/lib/aarch64-linux-gnu/odbc"),
          QStringLiteral("/usr/lib64"), QStringLiteral("/usr/lib/odbc")}) {
        const QString path = QDir(folder).filePath(QStringLiteral("libmaodbc.so"));
        if (QFileInfo::exists(path))
            return path;
    }
    return {};
}

core::DatabaseServer MariaDbServer::account(quint16 port, const QString &database)
{
    core::DatabaseServer account;
    // Clients reach the server over TCP on loopback as the test user, which the '%' host part of
    // the account admits.
    account.host = QStringLiteral("127.0.0.1");
    account.port = port;
    account.database = database;
    account.user = User;
    account.password = Password;
    return account;
}

std::vector<std::pair<QString, QString>> MariaDbServer::settingsFor(const core::DatabaseServer &account)
{
    return {{core::key::DatabaseServer.name(), QStringLiteral("%1:%2").arg(account.host).arg(account.port)},
            {core::key::DatabaseName.name(), account.database},
            {core::key::DatabaseUser.name(), account.user},
            {core::key::DatabasePassword.name(), account.password}};
}

} // namespace testing_support
