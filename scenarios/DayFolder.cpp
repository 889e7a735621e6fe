/*
 * Sets up a station's folder for one day: it empties or creates the folder with its dados, fotos
 * and liberacao subfolders, copies the generated database in, and writes or edits the [Geral]
 * section of acesso.ini as Windows-1252 with CRLF line ends. putSetting and removeSetting read
 * acesso.ini back, so writeSettings must run before either. errorLogBytes joins the ini and the
 * error logs into one byte string. Every failure goes through fail.
 */
#include "DayFolder.h"

#include "Failure.h"
#include "core/Windows1252.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QImage>
#include <stdexcept>

namespace scenarios {

DayFolder::DayFolder(const QString &path, const QString &generatedDatabase) : m_path(QDir(path).absolutePath())
{
    QDir dir(m_path);
    // The whole folder is removed first, so nothing from an earlier day carries over.
    if (dir.exists() && !dir.removeRecursively())
        fail(QStringLiteral("cannot empty %1").arg(m_path));
    for (const char *sub : {"dados", "fotos", "liberacao"}) {
        if (!dir.mkpath(QString::fromLatin1(sub)))
            fail(QStringLiteral("cannot make %1/%2").arg(m_path, QString::fromLatin1(sub)));
    }
    // With no generated database, the subfolders are made but there is no database file.
    if (generatedDatabase.isEmpty())
        return;
    if (!QFile::copy(generatedDatabase, databaseFile()))
        fail(QStringLiteral("cannot copy %1").arg(generatedDatabase));
    // QFile::copy carries over the source's permissions, so this makes the copy writable by its
    // owner.
    QFile::setPermissions(databaseFile(), QFile::ReadOwner | QFile::WriteOwner);
}

QString DayFolder::databaseFile() const
{
    return m_path + QStringLiteral("/dados/database.sqlite");
}

QString DayFolder::photoFolder() const
{
    return m_path + QStringLiteral("/fotos/");
}

void DayFolder::writeSettings(const Settings &settings) const
{
    QString text = QStringLiteral("[Geral]\r\n");
    for (const auto &[key, value] : settings)
        text += key + QLatin1Char('=') + value + QStringLiteral("\r\n");
    QFile file(m_path + QStringLiteral("/acesso.ini"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(core::toWindows1252(text)) < 0)
        fail(QStringLiteral("cannot write %1").arg(file.fileName()));
}

void DayFolder::putSetting(const QString &key, const QString &value) const
{
    QFile file(m_path + QStringLiteral("/acesso.ini"));
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1").arg(file.fileName()));
    QByteArray text = file.readAll();
    file.close();
    const QByteArray section = "[Geral]\r\n";
    const qsizetype at = text.indexOf(section);
    if (at < 0)
        fail(QStringLiteral("no section Geral in %1").arg(file.fileName()));
    // The new line becomes the first in the section. An existing line with the same key stays in
    // the file, so call removeSetting first to replace a key.
    text.insert(at + section.size(), core::toWindows1252(key + QLatin1Char('=') + value + QStringLiteral("\r\n")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        fail(QStringLiteral("cannot write %1").arg(file.fileName()));
}

void DayFolder::removeSetting(const QString &key) const
{
    QFile file(m_path + QStringLiteral("/acesso.ini"));
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1").arg(file.fileName()));
    // Splitting on '\n' leaves the '\r' on each line. Comparisons use the trimmed line, but the
    // kept line is written back byte for byte.
    const QList<QByteArray> lines = file.readAll().split('\n');
    file.close();
    const QByteArray name = core::toWindows1252(key).toLower();
    QByteArray text;
    bool general = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray &line = lines[i];
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith('['))
            general = trimmed.toLower() == "[geral]";
        // Matching ignores case and allows spaces before '='. For key "Porta", the line "porta =
        // 3" is dropped, but "PortaB=1" is kept.
        if (general && trimmed.toLower().startsWith(name) && trimmed.mid(name.size()).trimmed().startsWith('='))
            continue;
        text += line;
        if (i + 1 < lines.size())
            text += '\n';
    }
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        fail(QStringLiteral("cannot write %1").arg(file.fileName()));
}

QByteArray DayFolder::errorLogBytes() const
{
    QByteArray bytes;
    const QDir folder(m_path);
    // Sorted by name, the acesso-erros logs come before acesso.ini because '-' sorts before '.'.
    // Files that cannot be opened are skipped.
    for (const QString &name : folder.entryList({QStringLiteral("acesso.ini"), QStringLiteral("acesso-erros-*.log")},
                                                QDir::Files, QDir::Name)) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            bytes += file.readAll();
    }
    return bytes;
}

// A small portrait in a colour of its own, so the window has something to load.
void DayFolder::writePhoto(const QString &name) const
{
    // A name with a path separator is refused, so the photo stays inside the photo folder.
    if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
        return;
    QImage photo(60, 80, QImage::Format_RGB32);
    // The hue is the name's hash modulo 360, so within a run the same name always gets the same
    // colour.
    photo.fill(QColor::fromHsv(int(qHash(name) % 360), 120, 200));
    photo.save(photoFolder() + name, "JPG");
}

} // namespace scenarios
