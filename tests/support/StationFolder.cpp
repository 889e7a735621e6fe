/*
 * Gives each test a temporary program folder and a fixed clock. Every write or read of a file
 * first flushes the station's pending settings and error-log lines, so the test's bytes and the
 * station's never land over each other. The destructor flushes once more, then unsets the folder
 * and the clock before the temporary directory member is destroyed.
 */
#include "support/StationFolder.h"

#include "core/settings/ConfigStore.h"
#include "core/log/ErrorLog.h"
#include "core/files/IniFile.h"

#include <QFile>

namespace testing_support {

namespace {

// What the station asked of its files so far is in them (or refused and logged), its log lines too.
void settleWrites()
{
    core::flushSettings();
    core::flushErrorLog();
}

} // namespace

StationFolder::StationFolder(const QDateTime &now)
{
    core::setProgramFolder(m_dir.path());
    core::Clock::setFixed(now);
}

StationFolder::~StationFolder()
{
    settleWrites();
    core::setProgramFolder({});
    core::Clock::useSystemTime();
}

void StationFolder::writeIni(const QStringList &lines) const
{
    // Lines are joined with CRLF and end with one, so ["[Geral]", "A=1"] gives
    // "[Geral]\r\nA=1\r\n".
    writeFile(QStringLiteral("acesso.ini"), lines.join(QStringLiteral("\r\n")).toUtf8() + "\r\n");
}

void StationFolder::writeFile(const QString &name, const QByteArray &bytes) const
{
    putFile(name, bytes, QIODevice::WriteOnly);
}

void StationFolder::appendToFile(const QString &name, const QByteArray &bytes) const
{
    putFile(name, bytes, QIODevice::Append);
}

void StationFolder::putFile(const QString &name, const QByteArray &bytes, QIODevice::OpenMode mode) const
{
    settleWrites(); // a setting or a line asked for before must not write over these bytes
    QFile out(file(name));
    // WriteOnly truncates the file and Append keeps the old bytes; when the file cannot be opened,
    // nothing is written and nothing is reported.
    if (out.open(mode))
        out.write(bytes);
}

QByteArray StationFolder::readFile(const QString &name) const
{
    settleWrites();
    QFile in(file(name));
    // A file that is missing or unreadable reads as an empty byte array.
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

QString StationFolder::makeDir(const QString &name) const
{
    QDir(m_dir.path()).mkpath(name);
    return file(name) + QLatin1Char('/');
}

QStringList StationFolder::errorLog() const
{
    settleWrites();
    const core::IniFile ini(iniPath());
    QStringList values;
    for (const QString &key : ini.keys(core::ErrorLogSection))
        values.append(ini.value(core::ErrorLogSection, key).value_or(QString()));
    return values;
}

int StationFolder::errorLines(const QByteArray &procedure) const
{
    // Counts every occurrence of " :: " followed by the procedure in the whole file, after
    // readFile has flushed pending lines.
    return int(readFile(QStringLiteral("acesso.ini")).count(" :: " + procedure));
}

} // namespace testing_support
