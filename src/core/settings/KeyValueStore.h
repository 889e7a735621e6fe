#pragma once

#include <QString>

namespace core {

// A small text file of named values that the station shares with companion programs:
// "[section]" headers and "name=value" lines, UTF-8 (a file another program wrote in
// Windows-1252 is read as such and kept so). A value is
//   - a text in double quotes, with \\, \", \n and \r as escapes;
//   - a 32-bit number: "dword:" followed by its decimal digits;
//   - any other text (as a person may type it), taken as written without surrounding blanks.
// Section and value names match without regard to case; the first match wins; lines
// starting with ';' or '#' are comments.
//
// Nothing is cached: every read reads the file. A write edits or adds one line while holding
// the lock file "<file>.lock" and replaces the whole file atomically with mode 0600, so a
// companion program of the same user can read and write it while the station runs.
class KeyValueStore
{
public:
    enum class Status { Found, Missing, Unreadable };
    struct Lookup
    {
        Status status = Status::Missing;
        QString value; // a number as its decimal digits
    };

    explicit KeyValueStore(QString path) : m_path(std::move(path)) {}

    Lookup value(const QString &section, const QString &name) const;
    // Writes the text as a quoted value, creating the folder, file, section and line as needed.
    // False when it cannot; errorString() then says why.
    bool setText(const QString &section, const QString &name, const QString &text);
    // The same, but only while the value still reads as `expected` (a missing or unreadable
    // value reads as ""): the check and the write hold the one lock, so a value another program
    // wrote since the caller read it is kept. False when the value had changed (errorString()
    // stays empty) or the write failed.
    bool replaceText(const QString &section, const QString &name, const QString &expected, const QString &text);

    // Why a value of that name cannot be written to the file at path: a section or a name that
    // would not read back as itself; "" when it can.
    static QString refusedName(const QString &path, const QString &section, const QString &name);

    const QString &path() const { return m_path; }
    const QString &errorString() const { return m_error; }

private:
    bool write(const QString &section, const QString &name, const QString &text, const QString *expected);
    bool fail(const QString &reason);

    QString m_path;
    QString m_error;
};

} // namespace core
