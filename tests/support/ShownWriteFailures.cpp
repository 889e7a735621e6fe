/*
 * Collects the write-failure texts that the station reports through the two callbacks given to
 * core::setWriteFailureShown, guarding both lists with one mutex. The destructor hands that
 * function an empty value in their place, so nothing calls into this object after it is gone.
 */
#include "support/ShownWriteFailures.h"

#include "core/files/StationFolder.h"

#include <utility>

namespace testing_support {

ShownWriteFailures::ShownWriteFailures(QString folder) : m_folder(std::move(folder))
{
    core::setWriteFailureShown([this](const QString &text) { note(m_shown, text); },
                               [this](const QString &text) { note(m_withdrawn, text); });
}

ShownWriteFailures::~ShownWriteFailures()
{
    core::setWriteFailureShown({});
}

void ShownWriteFailures::note(QStringList &texts, const QString &text)
{
    const std::lock_guard guard(m_lock);
    // This is a plain substring test, so any text that contains the folder's path anywhere is
    // kept.
    if (text.contains(m_folder))
        texts.append(text);
}

QStringList ShownWriteFailures::shown() const
{
    const std::lock_guard guard(m_lock);
    return m_shown;
}

QStringList ShownWriteFailures::withdrawn() const
{
    const std::lock_guard guard(m_lock);
    return m_withdrawn;
}

} // namespace testing_support
