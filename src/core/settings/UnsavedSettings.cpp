#include "core/settings/UnsavedSettings.h"

#include "core/files/IniFile.h"
#include "core/files/StationFolder.h"

namespace core {

UnsavedSettings &UnsavedSettings::instance()
{
    static UnsavedSettings settings;
    return settings;
}

// Section and key names match without regard to case, as in the file.
QString UnsavedSettings::slot(const QString &path, const QString &section, const QString &key)
{
    return path + QLatin1Char('\n') + IniFile::oneLine(section).trimmed().toCaseFolded() + QLatin1Char('\n')
           + IniFile::oneLine(key).trimmed().toCaseFolded();
}

void UnsavedSettings::hold(const QString &path, const QString &section, const QString &key, const QString &value,
                           const QString &failure)
{
    const std::lock_guard lock(m_mutex);
    m_held.insert(slot(path, section, key), {path, section, key, value});
    m_failureShown = {path, failure};
}

void UnsavedSettings::forget(const QString &path, const QString &section, const QString &key)
{
    const std::lock_guard lock(m_mutex);
    m_held.remove(slot(path, section, key));
}

std::optional<QString> UnsavedSettings::value(const QString &path, const QString &section, const QString &key) const
{
    const std::lock_guard lock(m_mutex);
    if (m_held.isEmpty())
        return std::nullopt;
    const auto held = m_held.constFind(slot(path, section, key));
    return held == m_held.constEnd() ? std::nullopt : std::optional<QString>(held->value);
}

bool UnsavedSettings::isEmpty() const
{
    const std::lock_guard lock(m_mutex);
    return m_held.isEmpty();
}

QStringList UnsavedSettings::writeHeld()
{
    QHash<QString, Held> held;
    {
        const std::lock_guard lock(m_mutex);
        if (m_held.isEmpty())
            return {};
        held = m_held;
    }
    QHash<QString, QString> written; // slot -> the value written
    for (auto entry = held.cbegin(); entry != held.cend(); ++entry) {
        if (IniFile(entry->path).setValue(entry->section, entry->key, entry->value))
            written.insert(entry.key(), entry->value);
    }
    QString withdrawn;
    QStringList left;
    {
        const std::lock_guard lock(m_mutex);
        // A value held again meanwhile (a newer one) stays until it is written too.
        for (auto entry = written.cbegin(); entry != written.cend(); ++entry) {
            const auto now = m_held.constFind(entry.key());
            if (now != m_held.constEnd() && now->value == entry.value())
                m_held.erase(now);
        }
        bool fileSettled = true;
        for (const Held &entry : std::as_const(m_held)) {
            left.append(entry.key);
            fileSettled = fileSettled && entry.path != m_failureShown.path;
        }
        if (fileSettled)
            withdrawn = std::exchange(m_failureShown, {}).text;
    }
    if (!withdrawn.isEmpty())
        withdrawWriteFailure(withdrawn);
    return left;
}

} // namespace core
