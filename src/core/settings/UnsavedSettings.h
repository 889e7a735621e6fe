#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <mutex>
#include <optional>

namespace core {

// The values of settings files that are not in their file yet. A write is held here from the
// moment it is asked for (SettingsWriter makes it later) and read in place of the file's value
// until its file has it; one the file refused (a full disk, a read-only folder) stays held and
// is written again by writeHeld(), so what the station meant still counts while the disk
// refuses it. A later write of the same key takes its place. Safe to call from any thread.
class UnsavedSettings
{
public:
    // The writer a file takes: IniFile (GravaIni) or KeyValueStore (registry, settings area).
    enum class Kind { Ini, Store };

    static UnsavedSettings &instance();

    // A write of value was asked for; the number returned names it to settle() and refuse().
    std::uint64_t ask(Kind kind, const QString &path, const QString &section, const QString &key, const QString &value);
    // The writer starts that write: until it is settled or refused, its file may have it or not.
    void begin(const QString &path, const QString &section, const QString &key, std::uint64_t write);
    // The write has put its value in the file, or (a store) found another program's value there:
    // the file decides again, unless a later write of the key is still held.
    void settle(const QString &path, const QString &section, const QString &key, std::uint64_t write);
    // The write failed. An INI file's failure is the text the status line got, taken off it once
    // the file has every value held for it. A store's seen is the value its file held then: the
    // station's value and its later ones are meant over it, and a different one there later is
    // another program's, which the held value gives way to.
    void refuse(const QString &path, const QString &section, const QString &key, std::uint64_t write,
                const QString &failure, const QString &seen = {});

    // The value meant for an INI file's key, while it is not in the file; for a store's key, whether
    // one is held.
    std::optional<QString> value(const QString &path, const QString &section, const QString &key) const;
    // The value meant for a store's key, given what the file holds now (a missing value as "").
    std::optional<QString> value(const QString &path, const QString &section, const QString &key,
                                 const QString &inFile);

    // What a store's file held when it refused a value held for the key, while the station's
    // values are meant over it; unset when none was refused, or one was written since.
    std::optional<QString> over(const QString &path, const QString &section, const QString &key) const;

    // Writes again every value its file refused; those written leave. Once none is left for the
    // file of the failure last shown, that failure is withdrawn from the status line.
    void writeHeld();
    // The keys still held: those whose file has not their value (refused, or not yet tried), and
    // those whose write is under way, which the file may have or not.
    struct Keys
    {
        QStringList notInFile;
        QStringList underWay;
    };
    Keys keys() const;

private:
    struct Held
    {
        Kind kind = Kind::Ini;
        QString path;
        QString section;
        QString key;
        QString value;
        std::uint64_t write = 0;
        bool refused = false;        // this value was refused
        std::optional<QString> over; // a store's value when a value of the key was refused
        bool writing = false;        // its write is under way
    };

    static QString slot(const QString &path, const QString &section, const QString &key);
    static bool writeAgain(const Held &held);

    struct Failure
    {
        QString path;
        QString text;
    };

    mutable std::mutex m_mutex;
    QHash<QString, Held> m_held;
    std::uint64_t m_lastWrite = 0;
    Failure m_failureShown;
};

} // namespace core
