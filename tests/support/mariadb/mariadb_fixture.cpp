// The MariaDB server of a test run: "start <folder> <ca.pem> <server.pem> <server.key> <other-ca.pem>"
// makes a fresh data folder, starts mariadbd on a free loopback port and its own socket, creates
// the test account and writes <folder>/server.ini; "stop <folder>" ends it by its pid.
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTcpServer>
#include <QThread>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

const QString User = QStringLiteral("estacao");
const QString Password = QStringLiteral("senha-de-teste-7");

int fail(const QString &text)
{
    std::fprintf(stderr, "mariadb-fixture: %s\n", qPrintable(text));
    return 1;
}

// Signal 0 only asks whether the process exists. A pid of 0 or below is ruled out because kill
// would then address a process group.
bool alive(qint64 pid)
{
    return pid > 0 && ::kill(pid_t(pid), 0) == 0;
}

// Returns 0 when the pid file is missing or unreadable, or when its text is not a number; alive
// then reports false.
qint64 pidIn(const QString &folder)
{
    QFile file(folder + QStringLiteral("/mysqld.pid"));
    return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toLongLong() : 0;
}

// Always returns 0, also when no server was running. It sends SIGTERM, polls every 50 ms for up to
// 30 s, then sends SIGKILL if the process is still there.
int stop(const QString &folder)
{
    const qint64 pid = pidIn(folder);
    if (!alive(pid))
        return 0;
    ::kill(pid_t(pid), SIGTERM);
    QDeadlineTimer deadline(30000);
    while (alive(pid) && !deadline.hasExpired())
        QThread::msleep(50);
    if (alive(pid))
        ::kill(pid_t(pid), SIGKILL);
    return 0;
}

// Port 0 lets the system pick a free port. The probe closes it when it returns, so mariadbd may
// still find the port taken; start then tries again.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The channels are merged so that output carries the tool's error text. True only for a normal
// exit with code 0 within two minutes.
bool run(const QString &program, const QStringList &arguments, QString *output)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool done = process.waitForFinished(120000);
    *output = QString::fromLocal8Bit(process.readAll());
    return done && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Waits until the server answers on its socket; false when it ended or did not answer in time.
bool answers(const QString &socket, qint64 pid, QString *error)
{
    // Gives the server up to 60 s and tries every 100 ms. A pid that has ended cuts this short.
    QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        if (!alive(pid))
            return false;
        {
            // A named connection keeps the default connection out of the probe. It goes in as root
            // over the socket, before any account exists.
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("probe"));
            db.setUserName(QStringLiteral("root"));
            db.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + socket);
            const bool open = db.open();
            *error = db.lastError().text();
            db.close();
            if (open) {
                // Every handle to the connection is dropped before removeDatabase, so Qt does not
                // find it still in use.
                db = QSqlDatabase();
                QSqlDatabase::removeDatabase(QStringLiteral("probe"));
                return true;
            }
        }
        // The name is removed after each failed try so the next addDatabase can use it again.
        QSqlDatabase::removeDatabase(QStringLiteral("probe"));
        QThread::msleep(100);
    }
    return false;
}

int start(const QStringList &arguments)
{
    // The path is made absolute because mariadbd runs with the folder as its working directory and
    // gets paths built from it.
    const QString folder = QDir(arguments.at(0)).absolutePath();
    const QString ca = arguments.at(1), cert = arguments.at(2), key = arguments.at(3), otherCa = arguments.at(4);
    // Any server left from an earlier run in this folder is stopped before its data is deleted.
    stop(folder);
    QDir(folder).removeRecursively();
    QDir().mkpath(folder + QStringLiteral("/data"));
    QDir().mkpath(folder + QStringLiteral("/tmp"));  // /tmp may hold another server's temporary tables
    const QString tmpdir = QStringLiteral("--tmpdir=") + folder + QStringLiteral("/tmp");
    const QString socket = folder + QStringLiteral("/mysqld.sock");
    // mariadbd will not run as root unless it is told --user=root, so both commands get that flag
    // when this process is root.
    const bool root = ::geteuid() == 0;

    QString output;
    // --no-defaults keeps the system's option files out, so only these options shape the fresh
    // data folder.
    QStringList install{QStringLiteral("--no-defaults"), QStringLiteral("--datadir=") + folder + QStringLiteral("/data"),
                        QStringLiteral("--auth-root-authentication-method=normal"), QStringLiteral("--skip-test-db"),
                        tmpdir};
    if (root)
        install << QStringLiteral("--user=root");
    if (!run(QStringLiteral("mariadb-install-db"), install, &output))
        return fail(QStringLiteral("mariadb-install-db: ") + output);

    // Up to five servers are started, each on a newly probed port. A server that never answers is
    // killed and the loop moves to the next port.
    for (int attempt = 0; attempt < 5; ++attempt) {
        const quint16 port = freePort();
        QStringList server{QStringLiteral("--no-defaults"),
                           QStringLiteral("--datadir=") + folder + QStringLiteral("/data"),
                           tmpdir,
                           QStringLiteral("--socket=") + socket,
                           QStringLiteral("--pid-file=") + folder + QStringLiteral("/mysqld.pid"),
                           QStringLiteral("--log-error=") + folder + QStringLiteral("/error.log"),
                           QStringLiteral("--bind-address=127.0.0.1"),
                           QStringLiteral("--port=%1").arg(port),
                           QStringLiteral("--skip-log-bin"),
                           QStringLiteral("--innodb-buffer-pool-size=32M"),
                           QStringLiteral("--max-allowed-packet=64M"),
                           QStringLiteral("--ssl-ca=") + ca,
                           QStringLiteral("--ssl-cert=") + cert,
                           QStringLiteral("--ssl-key=") + key};
        if (root)
            server << QStringLiteral("--user=root");
        qint64 pid = 0;
        // Detached, so the server outlives the fixture. stop later finds it through the pid file
        // named in its options.
        if (!QProcess::startDetached(QStringLiteral("mariadbd"), server, folder, &pid))
            return fail(QStringLiteral("mariadbd did not start"));
        QString error;
        if (!answers(socket, pid, &error)) {
            if (alive(pid))
                ::kill(pid_t(pid), SIGKILL);
            std::fprintf(stderr, "mariadb-fixture: port %u refused (%s), trying another\n", port, qPrintable(error));
            continue;
        }
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QMYSQL"), QStringLiteral("setup"));
            db.setUserName(QStringLiteral("root"));
            db.setConnectOptions(QStringLiteral("UNIX_SOCKET=") + socket);
            if (!db.open())
                return fail(db.lastError().text());
            QSqlQuery query(db);
            for (const QString &sql : {QStringLiteral("CREATE USER '%1'@'127.0.0.1' IDENTIFIED BY '%2'").arg(User, Password),
                                       QStringLiteral("GRANT ALL ON *.* TO '%1'@'127.0.0.1'").arg(User)})
                if (!query.exec(sql))
                    return fail(query.lastError().text());
        }
        QSqlDatabase::removeDatabase(QStringLiteral("setup"));
        // Written only once the account exists, so a server.ini in the folder means the server is
        // ready.
        QSettings ini(folder + QStringLiteral("/server.ini"), QSettings::IniFormat);
        ini.setValue(QStringLiteral("port"), port);
        ini.setValue(QStringLiteral("socket"), socket);
        ini.setValue(QStringLiteral("user"), User);
        ini.setValue(QStringLiteral("password"), Password);
        ini.setValue(QStringLiteral("ca"), ca);
        ini.setValue(QStringLiteral("otherCa"), otherCa);
        ini.sync();
        return 0;
    }
    return fail(QStringLiteral("no free port after 5 attempts; see ") + folder + QStringLiteral("/error.log"));
}

} // namespace

// Takes "start" with five paths or "stop" with one folder. Any other shape prints the usage and
// returns 1.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.size() == 6 && arguments.at(0) == QLatin1String("start"))
        return start(arguments.mid(1));
    if (arguments.size() == 2 && arguments.at(0) == QLatin1String("stop"))
        return stop(QDir(arguments.at(1)).absolutePath());
    return fail(QStringLiteral("usage: start <folder> <ca> <cert> <key> <other-ca> | stop <folder>"));
}
