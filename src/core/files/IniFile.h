#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace core {

// One INI file with the semantics of the Windows profile-string service: section and key
// names match without regard to case, the first match wins, and a write edits or adds one
// line while every other byte of the file stays as it was. The file may be UTF-8 or
// Windows-1252 and is written back in its own encoding (new files: Windows-1252, CR LF).
// Every call sees the file as it is then: the text read is kept only while the file's
// inode, size and modification time stay the same. Calls may come from several threads; the
// writes of this process are made one at a time.
class IniFile
{
public:
    struct StampedValue
    {
        QString stamp; // the key, unless the section holds it already (see freeKey())
        QString value;
    };
    // Takes the oldest lines of a section ("key=value", in file order) somewhere else; true
    // when they are kept there.
    using MoveOut = std::function<bool(const QStringList &lines)>;

    explicit IniFile(QString path) : m_path(std::move(path)) {}

    // The value, trimmed and without surrounding quotes; nullopt for a missing file,
    // section or key.
    std::optional<QString> value(const QString &section, const QString &key) const;
    // Creates the file, the section and the key as needed; control characters in any of the
    // three become blanks, so a write never adds a line. False when the file cannot be written,
    // or exists but cannot be read: no write rests on a read that failed; error, when given,
    // then names the file and says why.
    bool setValue(const QString &section, const QString &key, const QString &value, QString *error = nullptr) const;
    // Every key of a section, in file order (first spelling of a repeated key only).
    QStringList keys(const QString &section) const;
    // Every entry of the file in file order, with the section it stands in; a section of a name
    // seen before (which no look-up reads) is marked a repeat.
    struct Entry
    {
        QString section;
        bool repeatedSection = false;
        QString key;
    };
    QList<Entry> entries() const;
    // The first key the section does not hold yet: stamp, then stamp + " #2", " #3"..., so
    // two lines of one second are both kept.
    QString freeKey(const QString &section, const QString &stamp) const;
    // Adds the values in one write, in order, each under the first free key of its stamp
    // after the section's last line. When the section then holds more than `keep` entries,
    // the oldest ones go to moveOut and leave the file only when it kept them. False when the
    // file cannot be written, or exists but cannot be read (error, when given, says why).
    bool appendBounded(const QString &section, const QList<StampedValue> &values, qsizetype keep,
                       const MoveOut &moveOut, QString *error = nullptr) const;

    const QString &path() const { return m_path; }

    // What is written stays on its one line: control characters (line breaks included) become blanks.
    static QString oneLine(QString text);

    // While one lives on a thread, each file is checked against the disk at its first read
    // there; later reads take the version then checked, or what this process has written since.
    // Reads from an event loop started meanwhile (a modal window) check the disk as always. One
    // piece of work (an access decision) so reads its settings in one version, without a file
    // status call per value.
    class SameVersion
    {
    public:
        SameVersion();
        ~SameVersion();
        SameVersion(const SameVersion &) = delete;
        SameVersion &operator=(const SameVersion &) = delete;

    private:
        bool m_outermost;
    };

private:
    // False, error saying that the file exists but cannot be read.
    bool unreadable(QString *error) const;

    QString m_path;
};

} // namespace core
