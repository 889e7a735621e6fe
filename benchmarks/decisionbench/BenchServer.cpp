#include "decisionbench/BenchServer.h"

#include "decisionbench/BenchFailure.h"
#include "support/ServerCopy.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QThread>
#include <cstdio>
#include <filesystem>

namespace decisionbench {

namespace {

// A server as a gym would give the station's database: a buffer pool that holds the hot part
// of the history, and every commit waiting for the disk, as a server does by default (the
// tests' server does not wait). The copy writes its log lazily: it is redone from the gym if
// it breaks.
const QStringList ServerOptions = {QStringLiteral("--innodb-buffer-pool-size=1G"),
                                   QStringLiteral("--innodb-log-file-size=512M")};
// Timed runs wait for the disk at each commit and write pages directly, as a server does by
// default (the tests' server options, which these follow, sync nothing); the copy does not.
const QStringList RunOptions = ServerOptions + QStringList{QStringLiteral("--innodb-flush-log-at-trx-commit=1"),
                                                           QStringLiteral("--innodb-flush-method=O_DIRECT")};
const QStringList CopyOptions = ServerOptions + QStringList{QStringLiteral("--innodb-flush-log-at-trx-commit=0")};
const QString CopiesFile = QStringLiteral("copies.ini");
constexpr qint64 FlushLimitMs = 600'000;

// What a kept copy was made from: the gym file as written and the server schema.
QString signatureOf(const QString &gymFile)
{
    const QFileInfo gym(gymFile);
    QFile schema(QStringLiteral(STATION_SOURCE_DIR "/db/schema-mariadb.sql"));
    if (!schema.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1").arg(schema.fileName()));
    return QStringLiteral("%1 %2 %3")
        .arg(gym.size())
        .arg(gym.lastModified().toMSecsSinceEpoch())
        .arg(QString::fromLatin1(QCryptographicHash::hash(schema.readAll(), QCryptographicHash::Sha256).toHex()));
}

// A gym's database name: its file name without the extension, in letters, digits and '_'.
QString databaseOf(const QString &gymFile)
{
    QString name = QFileInfo(gymFile).completeBaseName();
    for (QChar &c : name) {
        if (!c.isLetterOrNumber() || c.unicode() > 127)
            c = QLatin1Char('_');
    }
    return name;
}

// Writes every changed page to the data files, so the server stops at once and its data
// folder is whole when copied.
void flushPages(const testing_support::MariaDbServer &server)
{
    QString error;
    if (!server.run({QStringLiteral("SET GLOBAL innodb_max_dirty_pages_pct = 0")}, &error))
        fail(error);
    const QString dirtyPages = QStringLiteral("SELECT variable_value FROM information_schema.global_status "
                                              "WHERE variable_name = 'INNODB_BUFFER_POOL_PAGES_DIRTY'");
    QElapsedTimer waited;
    waited.start();
    while (server.value(dirtyPages).toLongLong() > 0) {
        if (waited.elapsed() > FlushLimitMs)
            fail(QStringLiteral("the server did not write its pages within %1 s").arg(FlushLimitMs / 1000));
        QThread::msleep(200);
    }
}

} // namespace

BenchServer::BenchServer(const QString &folder, const QStringList &gymFiles)
{
    const QString kept = QDir(folder).filePath(QStringLiteral("kept"));
    keepCopies(kept, gymFiles);
    m_server = startRun(kept, QDir(folder).filePath(QStringLiteral("run")));
}

BenchServer::~BenchServer()
{
    testing_support::MariaDbServer::stop(m_server.folder);
}

core::DatabaseServer BenchServer::account(const QString &gymFile, quint16 port)
{
    return testing_support::MariaDbServer::account(port, databaseOf(gymFile));
}

void BenchServer::keepCopies(const QString &keptFolder, const QStringList &gymFiles)
{
    {
        const QSettings copies(QDir(keptFolder).filePath(CopiesFile), QSettings::IniFormat);
        bool current = QFileInfo::exists(QDir(keptFolder).filePath(QStringLiteral("data")));
        for (const QString &gym : gymFiles)
            current = current && copies.value(databaseOf(gym)).toString() == signatureOf(gym);
        if (current)
            return;
    }
    QString error;
    std::optional<testing_support::MariaDbServer> server =
        testing_support::MariaDbServer::start(keptFolder, {}, &error, CopyOptions);
    if (!server)
        fail(QStringLiteral("the benchmark's MariaDB server did not start: ") + error);
    for (const QString &gym : gymFiles) {
        std::printf("==> copying %s onto the MariaDB server\n", qPrintable(gym));
        std::fflush(stdout);
        QElapsedTimer copying;
        copying.start();
        if (!testing_support::copyToServer(gym, *server, databaseOf(gym), &error))
            fail(QStringLiteral("cannot copy %1 onto the server: %2").arg(gym, error));
        std::printf("    copied in %.0f s\n", double(copying.elapsed()) / 1000);
    }
    flushPages(*server);
    if (!testing_support::MariaDbServer::stop(keptFolder))
        fail(QStringLiteral("the benchmark's MariaDB server in %1 did not stop").arg(keptFolder));
    QSettings copies(QDir(keptFolder).filePath(CopiesFile), QSettings::IniFormat);
    for (const QString &gym : gymFiles)
        copies.setValue(databaseOf(gym), signatureOf(gym));
}

testing_support::MariaDbServer BenchServer::startRun(const QString &keptFolder, const QString &runFolder)
{
    QElapsedTimer copying;
    copying.start();
    testing_support::MariaDbServer::stop(runFolder);
    QDir(runFolder).removeRecursively();
    std::error_code error;
    std::filesystem::create_directories(runFolder.toStdString(), error);
    if (!error)
        std::filesystem::copy(QDir(keptFolder).filePath(QStringLiteral("data")).toStdString(),
                              QDir(runFolder).filePath(QStringLiteral("data")).toStdString(),
                              std::filesystem::copy_options::recursive, error);
    if (error)
        fail(QStringLiteral("cannot copy the server's data into %1: %2")
                 .arg(runFolder, QString::fromStdString(error.message())));
    QString why;
    std::optional<testing_support::MariaDbServer> server =
        testing_support::MariaDbServer::restart(runFolder, {}, &why, RunOptions);
    if (!server)
        fail(QStringLiteral("the benchmark's MariaDB server did not start: ") + why);
    std::printf("==> a MariaDB server on a fresh copy of the kept gyms, started in %.0f s\n",
                double(copying.elapsed()) / 1000);
    return *server;
}

} // namespace decisionbench
