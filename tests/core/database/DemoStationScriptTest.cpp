/*
 * Runs `scripts/make-demo-station` against the tests' MariaDB server and checks how it handles the
 * account password. The password comes from a file or from standard input. Every file of the new
 * station that contains it must be owner-only even when `chmod` does nothing, and the client
 * option file in `TMPDIR` must be gone after a success, a server refusal or a signal.
 * `makeStation` launches one run with a chosen `PATH` prefix of replacement programs, a chosen
 * `TMPDIR` and a time limit. Both tests are skipped unless the tests run on a server.
 */
#include "support/MariaDbServer.h"
#include "support/QStringPrinters.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using testing_support::MariaDbServer;

namespace {

// Two minutes for one whole run of the script; a run past this is killed and counts as a failure.
constexpr int ScriptMs = 120000;

// One run of scripts/make-demo-station FOLDER on the tests' server.
struct ScriptRun
{
    QString folder;
    QString database;
    QString passwordFile; // "-": the fixture's password written to its standard input
    QString binFolder;    // before the PATH: stand-ins of the programs it runs
    QString user = MariaDbServer::User;
    QString tempFolder; // its TMPDIR, when given
};

bool makeStation(const ScriptRun &run)
{
    // The system environment is kept, with `binFolder` put first in `PATH` so its programs are
    // found before the real ones.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("PATH"),
                       run.binFolder + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
    if (!run.tempFolder.isEmpty())
        environment.insert(QStringLiteral("TMPDIR"), run.tempFolder);
    QProcess script;
    script.setProcessEnvironment(environment);
    // The script's output goes straight to the test's output, so a failing run shows its own
    // messages.
    script.setProcessChannelMode(QProcess::ForwardedChannels);
    script.start(QStringLiteral(STATION_SOURCE_DIR "/scripts/make-demo-station"),
                 {run.folder, QStringLiteral("--server"), MariaDbServer::fixture().hostAndPort(),
                  QStringLiteral("--database"), run.database, QStringLiteral("--user"), run.user,
                  QStringLiteral("--password-file"), run.passwordFile});
    if (!script.waitForStarted())
        return false;
    // For "-", the password and a newline go to standard input. The channel is closed in both
    // cases, so a script that reads standard input sees its end and does not wait.
    if (run.passwordFile == QLatin1String("-"))
        script.write(MariaDbServer::Password.toUtf8() + '\n');
    script.closeWriteChannel();
    // On timeout the script is killed and reaped before returning `false`.
    if (!script.waitForFinished(ScriptMs)) {
        script.kill();
        script.waitForFinished();
        return false;
    }
    // A script ended by a signal is not a normal exit, so the signal case returns `false` as well.
    return script.exitStatus() == QProcess::NormalExit && script.exitCode() == 0;
}

// An executable shell script at folder/name.
void writeProgram(const QString &folder, const QString &name, const QByteArray &script)
{
    // The program gets a `/bin/sh` line in front and is made readable, writable and executable by
    // its owner only.
    QFile program(QDir(folder).filePath(name));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.write("#!/bin/sh\n" + script);
    program.close();
    ASSERT_TRUE(program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
}

// Returns the path even when the file cannot be written, since a fatal assertion cannot be used in
// a function that returns a value; the run that reads the file then fails.
QString writeFile(const QString &folder, const QString &name, const QByteArray &content)
{
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.write(content);
    return path;
}

} // namespace

// The server account's password comes from a file or the standard input, never the command
// line, and every file that holds it is readable by its owner only from its creation: with
// chmod doing nothing, no file of the folder with the password is open to others.
TEST(DemoStationScript, ThePasswordComesFromAFileOrTheStandardInputAndStaysTheOwners)
{
    if (!testing_support::TestDatabase::onServer())
        GTEST_SKIP() << "builds a database on the tests' server";
    const QTemporaryDir work;
    const QString bin = QDir(work.path()).filePath(QStringLiteral("bin"));
    ASSERT_TRUE(QDir().mkpath(bin));
    // `chmod` here succeeds without doing anything, so owner-only permissions must come from how
    // each file is created.
    writeProgram(bin, QStringLiteral("chmod"), "exit 0\n");
    // no newline after the last line
    const QString passwordFile = writeFile(work.path(), QStringLiteral("senha"), MariaDbServer::Password.toUtf8());

    // The newline on each side means the password must be a whole line of `acesso.ini`.
    const QByteArray key = "\nSenha do banco de dados=" + MariaDbServer::Password.toUtf8() + "\n";
    for (const QString &source : {passwordFile, QStringLiteral("-")}) {
        SCOPED_TRACE(source.toStdString());
        const QString folder = QDir(work.path()).filePath(source == passwordFile ? "arquivo" : "entrada");
        // The process id keeps database names apart between runs, and the 1 or 2 keeps the two
        // sources apart within a run.
        const QString database = QStringLiteral("demo_script_%1_%2")
                                     .arg(QCoreApplication::applicationPid())
                                     .arg(source == passwordFile ? 1 : 2);
        ASSERT_TRUE(makeStation({folder, database, source, bin, MariaDbServer::User, {}}));

        QFile ini(QDir(folder).filePath(QStringLiteral("acesso.ini")));
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
        const QByteArray settings = ini.readAll();
        EXPECT_TRUE(settings.contains(key)) << settings.toStdString();
        // Hidden files and subfolders are included; only files whose contents hold the password
        // are checked.
        for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
            QFile file(it.next());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            if (!file.readAll().contains(MariaDbServer::Password.toUtf8()))
                continue;
            // Removing the current user's bits leaves the owner, group and other bits, which must
            // be exactly owner read and write.
            EXPECT_EQ(file.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                      QFile::ReadOwner | QFile::WriteOwner)
                << file.fileName().toStdString();
        }
        EXPECT_EQ(MariaDbServer::fixture().value(
                      QStringLiteral("SELECT Nome FROM `%1`.alunos WHERE Codigo = 1").arg(database)),
                  QVariant(QStringLiteral("Ana Souza")));
        // Each run drops its database so the next run and later tests start clean.
        EXPECT_TRUE(MariaDbServer::fixture().run({QStringLiteral("DROP DATABASE `%1`").arg(database)}));
    }
}

// The client's option file takes a password with '#', '\', quotes and spaces as it is, and is
// gone from TMPDIR after every run: one that succeeds, one whose server step fails, and one
// ended by a signal.
TEST(DemoStationScript, AnyPasswordReachesTheServerAndTheOptionFileNeverStays)
{
    if (!testing_support::TestDatabase::onServer())
        GTEST_SKIP() << "builds a database on the tests' server";
    const MariaDbServer server = MariaDbServer::fixture();
    const qint64 pid = QCoreApplication::applicationPid();
    const QString user = QStringLiteral("demo_aspas_%1").arg(pid);
    const QString database = QStringLiteral("demo_aspas_%1").arg(pid);
    // The password holds `#`, a backslash, both quote marks and a space, each of which an option
    // file or a shell could read differently.
    const QByteArray password = "a#b\\c\"d'e f #\\";
    // The password's hash, from a text SQL builds free of the session's quoting rules.
    const QString hash = server
                             .value(QStringLiteral("SELECT PASSWORD(CONCAT('a#b', CHAR(92), 'c\"d', CHAR(39), "
                                                   "'e f #', CHAR(92)))"))
                             .toString();
    QString error;
    // The account is created from the hash, so the password text itself never appears in a
    // statement.
    ASSERT_TRUE(server.run({QStringLiteral("CREATE USER '%1'@'%' IDENTIFIED BY PASSWORD '%2'").arg(user, hash),
                            QStringLiteral("GRANT ALL ON `%1`.* TO '%2'@'%'").arg(database, user)},
                           &error))
        << error.toStdString();
    // The user and database are dropped even when a fatal assertion ends the test early.
    const auto dropUser = qScopeGuard([&] {
        server.run({QStringLiteral("DROP USER '%1'@'%'").arg(user), QStringLiteral("DROP DATABASE IF EXISTS `%1`").arg(database)});
    });

    const QTemporaryDir work;
    const QString bin = QDir(work.path()).filePath(QStringLiteral("bin"));
    const QString signalBin = QDir(work.path()).filePath(QStringLiteral("sinal"));
    ASSERT_TRUE(QDir().mkpath(bin));
    ASSERT_TRUE(QDir().mkpath(signalBin));
    // A client that ends the script with SIGTERM while it runs.
    writeProgram(signalBin, QStringLiteral("mariadb"), "kill -TERM $PPID\ncat > /dev/null\nexit 1\n");
    // Unlike the first test, this file ends with a newline, which must not become part of the
    // password.
    const QString rightPassword = writeFile(work.path(), QStringLiteral("certa"), password + "\n");
    const QString wrongPassword = writeFile(work.path(), QStringLiteral("errada"), "errada\n");
    const struct
    {
        const char *name;
        QString passwordFile;
        QString binFolder;
        bool made;
    } cases[] = {
        {"the right password", rightPassword, bin, true},
        {"a password the server refuses", wrongPassword, bin, false},
        {"a signal", rightPassword, signalBin, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own `TMPDIR`, so a file left over is charged to the case that left
        // it.
        const QString temp = QDir(work.path()).filePath(QStringLiteral("tmp-") + QString::fromLatin1(c.name));
        ASSERT_TRUE(QDir().mkpath(temp));
        const QString folder = QDir(work.path()).filePath(QStringLiteral("estacao"));
        EXPECT_EQ(makeStation({folder, database, c.passwordFile, c.binFolder, user, temp}), c.made);
        // The option file must be gone whether the run succeeded, was refused or was killed.
        EXPECT_EQ(QDir(temp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
        if (!c.made)
            continue;
        EXPECT_EQ(server.value(QStringLiteral("SELECT Nome FROM `%1`.alunos WHERE Codigo = 1").arg(database)),
                  QVariant(QStringLiteral("Ana Souza")));
        QFile ini(QDir(folder).filePath(QStringLiteral("acesso.ini")));
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
        // The password is stored in `acesso.ini` exactly as given, special characters included.
        EXPECT_TRUE(ini.readAll().contains("\nSenha do banco de dados=" + password + "\n"));
    }
}
