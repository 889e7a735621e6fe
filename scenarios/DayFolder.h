#pragma once

#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>

namespace scenarios {

// The station's program folder for the day: "acesso.ini" in Windows-1252, a working copy of
// the generated gym's database, a photo for each person the day identifies, a release folder.
class DayFolder
{
public:
    using Settings = QList<QPair<QString, QString>>;

    // Makes the folder afresh under `path`, with a copy of the generated database unless it is
    // empty (a station on another folder's database). Throws std::runtime_error.
    DayFolder(const QString &path, const QString &generatedDatabase);

    QString path() const { return m_path; }
    QString databaseFile() const;
    QString photoFolder() const;
    // Writes section "Geral" with these keys.
    void writeSettings(const Settings &settings) const;
    // Sets one key of section "Geral" in the file as it is now (the station's error log kept):
    // a line put first in the section, where the first of equal names wins.
    void putSetting(const QString &key, const QString &value) const;
    // Takes every line of key out of section "Geral", as an older copy of the file lacks it.
    void removeSetting(const QString &key) const;
    // The error log as written: section "Log de erros" of "acesso.ini" and the files of older lines.
    QByteArray errorLogBytes() const;
    void writePhoto(const QString &name) const;

private:
    QString m_path;
};

} // namespace scenarios
