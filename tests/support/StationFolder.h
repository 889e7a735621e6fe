#pragma once

#include "core/Clock.h"

#include <QDir>
#include <QIODevice>
#include <QString>
#include <QTemporaryDir>

namespace testing_support {

// A temporary program folder for one test: "acesso.ini" and the station's files go there.
// It also fixes the clock, so nothing depends on when the test runs.
class StationFolder
{
public:
    explicit StationFolder(const QDateTime &now = QDateTime(QDate(2026, 3, 10), QTime(10, 0, 0)));
    ~StationFolder();
    StationFolder(const StationFolder &) = delete;
    StationFolder &operator=(const StationFolder &) = delete;

    QString path() const { return m_dir.path(); }
    QString file(const QString &name) const { return QDir(m_dir.path()).filePath(name); }
    QString iniPath() const { return file(QStringLiteral("acesso.ini")); }

    // Writes "acesso.ini" (UTF-8) from lines such as "[Geral]", "Fotos=...".
    void writeIni(const QStringList &lines) const;
    void writeFile(const QString &name, const QByteArray &bytes) const;
    void appendToFile(const QString &name, const QByteArray &bytes) const;
    // Files are written and read once the settings writer and the error log have written every
    // setting and line asked for before.
    QByteArray readFile(const QString &name) const;
    QString makeDir(const QString &name) const; // returns the path, ending with "/"
    // The values of the error log of "acesso.ini", oldest first.
    QStringList errorLog() const;
    // How many lines of the error log the procedure wrote.
    int errorLines(const QByteArray &procedure) const;

private:
    void putFile(const QString &name, const QByteArray &bytes, QIODevice::OpenMode mode) const;

    QTemporaryDir m_dir;
};

} // namespace testing_support
