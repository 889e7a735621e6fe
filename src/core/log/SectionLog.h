#pragma once

#include "core/files/IniFile.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace core {

// A log kept in one section of an INI file of its own, with the lines the profile service
// would write there ("stamp=text"; two lines of one stamp are both kept, the later with " #2",
// " #3"...), written by appending, so that a line costs the same however long the file is.
// The file keeps at least the newest `keep` entries: once it holds twice as many, the oldest
// go to moveOut and leave the file, which is then written again once. A file that holds other
// sections after this one is edited in place instead, within the same bound. Writers of one
// path in this process share what they know of the file; calls may come from several threads.
class SectionLog
{
public:
    SectionLog(QString path, QString section, qsizetype keep, IniFile::MoveOut moveOut);

    // False when the line could not be written.
    bool append(const QString &stamp, const QString &value) const;

private:
    struct FileState;

    bool learn(FileState &file) const;
    QString freeKey(FileState &file, const QString &stamp) const;
    bool compact(FileState &file) const;

    QString m_path;
    QString m_section;
    qsizetype m_keep;
    IniFile::MoveOut m_moveOut;
};

// Appends each line, with CR LF and in Windows-1252, to the file fileOf(line) names, the
// lines of one file in one write; true when every line is there.
bool appendToFiles(const QStringList &lines, const std::function<QString(const QString &line)> &fileOf);

} // namespace core
