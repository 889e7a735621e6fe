#pragma once

#include <QHash>
#include <QString>

#include <mutex>
#include <optional>

namespace core {

// The values GravaIni could not write (a full disk, a size limit): each is held here, read in
// place of its file's until it is written, and written again by writeHeld(), so what the station
// meant still counts while the disk refuses it. A later write of the same key takes its place.
// Safe to call from any thread.
class UnsavedSettings
{
public:
    static UnsavedSettings &instance();

    // The value for path's key could not be written; failure is the text the status line got.
    void hold(const QString &path, const QString &section, const QString &key, const QString &value,
              const QString &failure);
    // The key's value is in its file now.
    void forget(const QString &path, const QString &section, const QString &key);
    std::optional<QString> value(const QString &path, const QString &section, const QString &key) const;
    bool isEmpty() const;

    // Writes every value held; those written leave. Once none is left for the file of the
    // failure last shown, that failure is withdrawn from the status line. The keys still held
    // are named in the result.
    QStringList writeHeld();

private:
    struct Held
    {
        QString path;
        QString section;
        QString key;
        QString value;
    };

    static QString slot(const QString &path, const QString &section, const QString &key);

    struct Failure
    {
        QString path;
        QString text;
    };

    mutable std::mutex m_mutex;
    QHash<QString, Held> m_held;
    Failure m_failureShown;
};

} // namespace core
