/*
 * Builds a data folder holding a SQLite template table and measures the peak memory of a process
 * that loads that table. prepareFolder writes the table under a ".partial" name and renames it
 * only when it is complete, so a folder whose database file exists is reused as it stands. measure
 * starts the given program with Option and the folder, and that process runs runChild: it loads
 * the table into the fingerprint buffer, waits for the load to end and prints VmHWM from
 * /proc/self/status in kB, which measure turns into bytes.
 */
#include "fingerbench/PeakLoad.h"

#include "biometrics/EngineState.h"
#include "biometrics/FingerprintControl.h"
#include "biometrics/Fingerprints.h"
#include "core/settings/ConfigStore.h"
#include "core/database/Database.h"
#include "data/SchemaScript.h"
#include "fingerbench/QuietScreen.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <cstdio>

namespace fingerbench {

namespace {

// Parses a line such as "VmHWM:   123456 kB": mid(6) leaves "   123456 kB", trimmed and split on
// spaces gives "123456". The result is 0 when the file cannot be opened or has no VmHWM line.
qint64 peakKilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return 0;
}

} // namespace

QString PeakLoad::prepareFolder(const QString &dataFolder, const std::vector<QByteArray> &templates)
{
    // Named by the template count, for example "peak-100000", so sets of different sizes never
    // share a folder.
    const QString folder = QDir(dataFolder).filePath(QStringLiteral("peak-%1").arg(templates.size()));
    const QString file = QDir(folder).filePath(core::Database::FileName);
    // The final file only appears through the rename at the end, so its presence marks a finished
    // table.
    if (QFile::exists(file))
        return folder;
    QDir().mkpath(folder);
    const QString partial = file + QStringLiteral(".partial");
    // A partial file left by an interrupted run is removed, so the rows are inserted into a new
    // file.
    QFile::remove(partial);
    {
        // Kept inside its own scope so that db and query are destroyed before removeDatabase drops
        // the "peak" connection below.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("peak"));
        db.setDatabaseName(partial);
        db.open();
        QSqlQuery query(db);
        const benchdata::SchemaScript schema = benchdata::SchemaScript::load(STATION_SCHEMA_SQL);
        for (const std::string &statement : schema.tableStatements())
            query.exec(QString::fromStdString(statement));
        // All rows go into one transaction and are committed together, not one commit per row.
        db.transaction();
        query.prepare(QStringLiteral("INSERT INTO Biometrics (template, identificador, dedo) VALUES (?, ?, 1)"));
        for (size_t i = 0; i < templates.size(); ++i) {
            query.addBindValue(templates[i]);
            // Zero-padded to six decimal digits: i = 42 gives "A000042".
            query.addBindValue(QStringLiteral("A%1").arg(i, 6, 10, QLatin1Char('0')));
            query.exec();
        }
        db.commit();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("peak"));
    QFile::rename(partial, file);
    return folder;
}

qint64 PeakLoad::measure(const QString &programPath, const QString &folder)
{
    QProcess child;
    child.start(programPath, {Option, folder});
    // Waits at most ten minutes; a timeout or a nonzero exit code gives 0.
    if (!child.waitForFinished(10 * 60 * 1000) || child.exitCode() != 0)
        return 0;
    // The child prints kilobytes, so 2000 becomes 2048000 bytes.
    return child.readAllStandardOutput().trimmed().toLongLong() * 1024;
}

int PeakLoad::runChild(const QString &folder)
{
    // The station's program folder points at a temporary directory that is removed when runChild
    // returns.
    QTemporaryDir programFolder;
    core::setProgramFolder(programFolder.path());
    if (!core::Database::open(folder))
        return 1;
    QuietScreen screen;
    biometrics::FingerprintControl control;
    biometrics::EngineState state;
    biometrics::Fingerprints fingerprints({control, state, screen, [&folder] { return folder + QLatin1Char('/'); },
                                           [] { return false; }, [] {}, [](const QImage &) {}});
    fingerprints.loadBuffer();
    // Blocks waiting for events until the load reports that it has ended, without spinning.
    while (fingerprints.bufferLoading())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const int loaded = fingerprints.TopoBufferDigitais() + 1;
    // The only line on stdout, which is the line measure parses.
    std::printf("%lld\n", peakKilobytes());
    // The count is one more than TopoBufferDigitais returns, and the exit code is 0 only when that
    // count is positive.
    return loaded > 0 ? 0 : 1;
}

} // namespace fingerbench
