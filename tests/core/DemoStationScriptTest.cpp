/*
 * Runs scripts/make-demo-station against the tests' MariaDB server twice, once with the password
 * in a file and once on standard input, and checks the station folder it writes. A chmod that does
 * nothing is placed first on PATH. Any file holding the password therefore passes the permission
 * check only if it was owner-only from the moment it was created. Each run gets its own database,
 * named after the process id and the run, and drops it at the end. The test is skipped when the
 * tests don't use a server.
 */
#include "support/MariaDbServer.h"
#include "support/TestDatabase.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using testing_support::MariaDbServer;

namespace {

// The longest wait, in milliseconds, for the script to finish; on timeout the script is killed and
// the run counts as failed.
constexpr int ScriptMs = 120000;

// scripts/make-demo-station FOLDER on the tests' server, the password given as passwordFile
// says ("-": written to its standard input), with only a chmod that does nothing on its path.
bool makeStation(const QString &folder, const QString &database, const QString &passwordFile, const QString &binFolder)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Putting binFolder ahead of the inherited PATH makes the script find the fake chmod before
    // the system one.
    environment.insert(QStringLiteral("PATH"),
                       binFolder + QLatin1Char(':') + environment.value(QStringLiteral("PATH")));
    QProcess script;
    script.setProcessEnvironment(environment);
    // Forwarded channels send the script's output straight to the test's own output.
    script.setProcessChannelMode(QProcess::ForwardedChannels);
    script.start(QStringLiteral(STATION_SOURCE_DIR "/scripts/make-demo-station"),
                 {folder, QStringLiteral("--server"), MariaDbServer::fixture().hostAndPort(),
                  QStringLiteral("--database"), database, QStringLiteral("--user"), MariaDbServer::User,
                  QStringLiteral("--password-file"), passwordFile});
    if (!script.waitForStarted())
        return false;
    // With "-", the password and a newline go to the script's standard input.
    if (passwordFile == QLatin1String("-"))
        script.write(MariaDbServer::Password.toUtf8() + '\n');
    // The write channel is closed in both modes, so a script reading standard input sees its end
    // and doesn't sit waiting until the timeout.
    script.closeWriteChannel();
    if (!script.waitForFinished(ScriptMs)) {
        script.kill();
        // After the kill, waiting again reaps the process before returning.
        script.waitForFinished();
        return false;
    }
    // Only a normal exit with code 0 counts; a crash fails even if its code happens to be 0.
    return script.exitStatus() == QProcess::NormalExit && script.exitCode() == 0;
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
    QFile chmod(QDir(bin).filePath(QStringLiteral("chmod")));
    ASSERT_TRUE(chmod.open(QIODevice::WriteOnly));
    chmod.write("#!/bin/sh\nexit 0\n");
    chmod.close();
    ASSERT_TRUE(chmod.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    const QString passwordFile = QDir(work.path()).filePath(QStringLiteral("senha"));
    QFile password(passwordFile);
    ASSERT_TRUE(password.open(QIODevice::WriteOnly));
    password.write(MariaDbServer::Password.toUtf8()); // no newline after the last line
    password.close();

    // The newlines on both sides make the ini line hold exactly the password. The password file
    // has no final newline, so reading it must neither drop a character nor add one.
    const QByteArray key = "\nSenha do banco de dados=" + MariaDbServer::Password.toUtf8() + "\n";
    for (const QString &source : {passwordFile, QStringLiteral("-")}) {
        SCOPED_TRACE(source.toStdString());
        // Each run writes to its own folder under the same temporary directory.
        const QString folder = QDir(work.path()).filePath(source == passwordFile ? "arquivo" : "entrada");
        const QString database = QStringLiteral("demo_script_%1_%2")
                                     .arg(QCoreApplication::applicationPid())
                                     .arg(source == passwordFile ? 1 : 2);
        ASSERT_TRUE(makeStation(folder, database, source, bin));

        QFile ini(QDir(folder).filePath(QStringLiteral("acesso.ini")));
        ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
        const QByteArray settings = ini.readAll();
        EXPECT_TRUE(settings.contains(key)) << settings.toStdString();
        // Every file under the folder is read, hidden ones and subfolders included; only files
        // containing the password are checked. The User bits describe the current user's own
        // access, so they are masked out. The rest must be exactly owner read and write: no group,
        // others or execute bit.
        for (QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
            QFile file(it.next());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            if (!file.readAll().contains(MariaDbServer::Password.toUtf8()))
                continue;
            EXPECT_EQ(file.permissions() & ~(QFile::ReadUser | QFile::WriteUser | QFile::ExeUser),
                      QFile::ReadOwner | QFile::WriteOwner)
                << file.fileName().toStdString();
        }
        // The demo data reached the new database: the pupil with code 1 is there under the
        // expected name.
        EXPECT_EQ(MariaDbServer::fixture().value(
                      QStringLiteral("SELECT Nome FROM `%1`.alunos WHERE Codigo = 1").arg(database)),
                  QVariant(QStringLiteral("Ana Souza")));
        // Dropping the database keeps the server clean for the next run.
        EXPECT_TRUE(MariaDbServer::fixture().run({QStringLiteral("DROP DATABASE `%1`").arg(database)}));
    }
}
