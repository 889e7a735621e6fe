/*
 * Holds, for each file, section and key, the latest write asked for whose value is not yet
 * confirmed in the file, all under one mutex. ask() stamps each write with a rising number. The
 * writer reports that number through begin() and then settle() or refuse(). A report older than
 * the held write only adjusts `over` and never touches the newer value. Readers check value(); its
 * store form drops a refused value once the file no longer holds `over`. writeHeld() retries
 * refused entries without holding the lock and withdraws the status-line failure once that file
 * has nothing refused left.
 */
#include "core/settings/UnsavedSettings.h"

#include "core/files/IniFile.h"
#include "core/files/StationFolder.h"
#include "core/settings/KeyValueStore.h"

namespace core {

UnsavedSettings &UnsavedSettings::instance()
{
    static UnsavedSettings settings;
    return settings;
}

// Section and key names match without regard to case, as in the file.
QString UnsavedSettings::slot(const QString &path, const QString &section, const QString &key)
{
    // Section " Rede " and key "IP" give the same slot as "rede" and "ip" in the same path.
    return path + QLatin1Char('\n') + IniFile::oneLine(section).trimmed().toCaseFolded() + QLatin1Char('\n')
           + IniFile::oneLine(key).trimmed().toCaseFolded();
}

std::uint64_t UnsavedSettings::ask(Kind kind, const QString &path, const QString &section, const QString &key,
                                   const QString &value)
{
    const std::lock_guard lock(m_mutex);
    Held &held = m_held[slot(path, section, key)];
    // The whole entry is replaced, which clears refused and writing. `over` is kept from an
    // earlier refusal, so the next compare-and-replace still checks against what the file held
    // then.
    held = {kind, path, section, key, value, ++m_lastWrite, false, held.over};
    return m_lastWrite;
}

void UnsavedSettings::begin(const QString &path, const QString &section, const QString &key, std::uint64_t write)
{
    const std::lock_guard lock(m_mutex);
    const auto held = m_held.find(slot(path, section, key));
    // A number that is not the held one is ignored, because a newer ask has already taken the
    // slot.
    if (held != m_held.end() && held->write == write)
        held->writing = true;
}

void UnsavedSettings::settle(const QString &path, const QString &section, const QString &key, std::uint64_t write)
{
    const std::lock_guard lock(m_mutex);
    const auto held = m_held.find(slot(path, section, key));
    if (held == m_held.end())
        return;
    if (held->write == write)
        m_held.erase(held);
    else if (held->write > write)
        held->over.reset(); // the later value goes over this one
}

void UnsavedSettings::refuse(const QString &path, const QString &section, const QString &key, std::uint64_t write,
                             const QString &failure, const QString &seen)
{
    const std::lock_guard lock(m_mutex);
    const auto held = m_held.find(slot(path, section, key));
    if (held == m_held.end() || held->write < write)
        return;
    if (held->write > write) { // a later value of the key is on its way, over what the file holds
        // Only the first value seen is kept, since that is the value the file held when the
        // station's values started being refused.
        if (!held->over)
            held->over = seen;
        return;
    }
    held->refused = true;
    held->writing = false;
    held->over = seen;
    if (held->kind == Kind::Ini)
        m_failureShown = {path, failure};
}

std::optional<QString> UnsavedSettings::value(const QString &path, const QString &section, const QString &key) const
{
    const std::lock_guard lock(m_mutex);
    // When nothing is held, the lookup returns before building a slot string.
    if (m_held.isEmpty())
        return std::nullopt;
    const auto held = m_held.constFind(slot(path, section, key));
    return held == m_held.constEnd() ? std::nullopt : std::optional<QString>(held->value);
}

std::optional<QString> UnsavedSettings::value(const QString &path, const QString &section, const QString &key,
                                              const QString &inFile)
{
    const std::lock_guard lock(m_mutex);
    if (m_held.isEmpty())
        return std::nullopt;
    const auto held = m_held.find(slot(path, section, key));
    if (held == m_held.end())
        return std::nullopt;
    // For example, a value refused while the file held "" that now finds "7" in the file: the
    // entry is erased and the caller reads "7".
    if (held->refused && held->over != inFile) {
        m_held.erase(held); // another program wrote the key since
        return std::nullopt;
    }
    return held->value;
}

std::optional<QString> UnsavedSettings::over(const QString &path, const QString &section, const QString &key) const
{
    const std::lock_guard lock(m_mutex);
    const auto held = m_held.constFind(slot(path, section, key));
    return held != m_held.constEnd() ? held->over : std::nullopt;
}

// A store's value goes in only over the one its file held when it was refused.
bool UnsavedSettings::writeAgain(const Held &held)
{
    if (held.kind == Kind::Ini)
        return IniFile(held.path).setValue(held.section, held.key, held.value);
    KeyValueStore store(held.path);
    // A false result with no error means the file no longer held `over`. The retry counts as done,
    // so the entry leaves and the other program's value stays.
    return store.replaceText(held.section, held.key, held.over.value_or(QString()), held.value)
           || store.errorString().isEmpty();
}

void UnsavedSettings::writeHeld()
{
    // Refused entries are copied under the lock and written without it, so readers do not wait on
    // the disk.
    QList<Held> refused;
    {
        const std::lock_guard lock(m_mutex);
        for (const Held &held : std::as_const(m_held)) {
            if (held.refused)
                refused.append(held);
        }
    }
    for (const Held &held : std::as_const(refused)) {
        begin(held.path, held.section, held.key, held.write);
        const bool again = writeAgain(held);
        const std::lock_guard lock(m_mutex);
        // A value asked for again meanwhile stays until it is written too.
        const auto now = m_held.find(slot(held.path, held.section, held.key));
        if (now == m_held.end() || now->write != held.write)
            continue;
        if (again)
            m_held.erase(now);
        else
            now->writing = false;
    }
    QString withdrawn;
    {
        const std::lock_guard lock(m_mutex);
        bool fileSettled = true;
        for (const Held &held : std::as_const(m_held))
            fileSettled = fileSettled && !(held.refused && held.path == m_failureShown.path);
        if (fileSettled)
            withdrawn = std::exchange(m_failureShown, {}).text;
    }
    if (!withdrawn.isEmpty())
        withdrawWriteFailure(withdrawn);
}

UnsavedSettings::Keys UnsavedSettings::keys() const
{
    const std::lock_guard lock(m_mutex);
    Keys keys;
    for (const Held &held : std::as_const(m_held))
        (held.writing ? keys.underWay : keys.notInFile).append(held.key);
    return keys;
}

} // namespace core
