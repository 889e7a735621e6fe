#pragma once

#include "core/settings/ConfigStore.h"
#include "core/settings/SettingsWriter.h"

#include <future>
#include <memory>

namespace testing_support {

// Holds the settings writer's thread until released, as a disk that does not answer; released at
// the latest when it goes, once the thread has taken its hold.
class HeldWriter
{
public:
    HeldWriter()
    {
        auto taken = std::make_shared<std::promise<void>>();
        std::future<void> hold = taken->get_future();
        core::SettingsWriter::instance().add([taken, released = m_release.get_future().share()] {
            taken->set_value();
            released.wait();
        });
        hold.wait();
    }
    ~HeldWriter()
    {
        release();
        core::flushSettings();
    }
    HeldWriter(const HeldWriter &) = delete;
    HeldWriter &operator=(const HeldWriter &) = delete;

    void release()
    {
        if (!m_released)
            m_release.set_value();
        m_released = true;
    }

private:
    std::promise<void> m_release;
    bool m_released = false;
};

} // namespace testing_support
