#include "core/settings/SettingsWriter.h"

#include "core/files/FileReplacement.h"
#include "core/files/IniFile.h"
#include "core/log/ErrorLogWriter.h"
#include "core/settings/UnsavedSettings.h"

namespace core {

SettingsWriter &SettingsWriter::instance()
{
    static SettingsWriter writer;
    return writer;
}

SettingsWriter::SettingsWriter()
{
    // What the thread writes with is made first, so that it outlives the writer at the end.
    FileReplacement::sharedSync();
    IniFile(QString()).keys(QString());
    ErrorLogWriter::instance();
    UnsavedSettings::instance();
    m_thread = std::thread([this] { run(); });
}

SettingsWriter::~SettingsWriter()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

void SettingsWriter::add(Write write)
{
    {
        const std::lock_guard lock(m_mutex);
        m_waiting.push_back(std::move(write));
        ++m_added;
    }
    m_changed.notify_all();
}

bool SettingsWriter::flush(std::chrono::milliseconds bound)
{
    std::unique_lock lock(m_mutex);
    const quint64 asked = m_added;
    return m_changed.wait_for(lock, bound, [this, asked] { return m_done >= asked; });
}

void SettingsWriter::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
        if (m_waiting.empty())
            return; // stopping, with every write made
        const Write write = std::move(m_waiting.front());
        m_waiting.pop_front();
        lock.unlock();
        write();
        lock.lock();
        ++m_done;
        m_changed.notify_all();
    }
}

} // namespace core
