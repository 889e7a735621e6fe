#pragma once

#include "core/window/DeviceTick.h"
#include "devices/Device.h"
#include "handoff/ReleaseTarget.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace core {
class Screen;
}

namespace devices {

// One family the station can drive: what in acesso.ini configures it and how its device is built.
struct Family
{
    handoff::DeviceFamily id;
    std::function<bool()> configured;
    std::function<std::unique_ptr<Device>()> create;
};

// The station's devices, one per configured family, built in one place from acesso.ini. Each
// device's status text shows on the status line LblInfoExtra, and so do its errors, which also
// go to the error log. The start-up starts them one by one as it reaches each family; the
// shutdown stops them in the reverse order of their start (the Topdata loop, started last,
// stops first), then those never started. The periodic tick walks them in their families'
// order: their socket marks on the marks' label, then their polls.
class Registry : public QObject, public core::TickedDevices
{
public:
    explicit Registry(core::Screen &screen);
    ~Registry() override;

    // A device built elsewhere and not owned here; it takes its family's place.
    void plug(handoff::DeviceFamily family, Device &device);
    // Builds the families of the table that acesso.ini configures and that have no device yet.
    void build(const QList<Family> &families);

    Device *device(handoff::DeviceFamily family) const { return m_devices.value(family); }
    // The device that offers an ability only some families have; none when no device does.
    template<typename Ability>
    Ability *find() const
    {
        for (Device *device : m_devices) {
            if (auto *ability = dynamic_cast<Ability *>(device))
                return ability;
        }
        return nullptr;
    }
    QList<std::pair<handoff::DeviceFamily, Device *>> devices() const;

    // Starts the family's device, when it has one; a start that fails is logged and skipped.
    void start(handoff::DeviceFamily family);
    void stopAll();

    // The start-up's summary of problems on the status line. While it stands there, a device's
    // error line (still written to the error log) is counted into it rather than written over it,
    // and a device's status text (a retry's, say) leaves it in place.
    struct StartupSummary
    {
        // Takes a device's error line; false when the summary no longer stands.
        std::function<bool(const QString &line)> add;
        // Whether the status line shows the summary.
        std::function<bool()> shown;
    };
    void setStartupSummary(StartupSummary summary) { m_summary = std::move(summary); }

    void markSockets() override;
    void poll() override;

private:
    void showOnStatusLine(Device &device);

    core::Screen &m_screen;
    QMap<handoff::DeviceFamily, Device *> m_devices;
    std::vector<std::unique_ptr<Device>> m_built;
    QList<Device *> m_started;
    StartupSummary m_summary;
};

} // namespace devices
