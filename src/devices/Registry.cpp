/*
 * Keeps one Device per family in a QMap keyed by family, so stopAll, markSockets and poll walk the
 * devices in the families' key order. Devices come from plug, which does not own them, or from
 * build, which keeps ownership in m_built; both wire the device's status and error signals to the
 * status line. start records the order of first starts, and stopAll reverses it. Each call into a
 * device goes through skipping, so an exception from one device is logged under the sequence name
 * and the device's objectName, and the walk goes on to the next device.
 */
#include "devices/Registry.h"

#include "core/log/ErrorLog.h"
#include "core/Screen.h"
#include "devices/Device.h"

namespace devices {

namespace {

// sequence is the name the error log files the failure under, such as "Timer3_Timer".
template<typename Step>
void skipping(const char *sequence, const Device &device, Step &&step)
{
    core::trapErrors(QLatin1String(sequence), device.objectName(), std::forward<Step>(step));
}

} // namespace

Registry::Registry(core::Screen &screen) : m_screen(screen)
{
}

Registry::~Registry() = default;

void Registry::plug(handoff::DeviceFamily family, Device &device)
{
    // insert replaces any device already held for this family.
    m_devices.insert(family, &device);
    showOnStatusLine(device);
}

void Registry::build(const QList<Family> &families)
{
    for (const Family &family : families) {
        // A family that already has a device, plugged or built, is not built a second time.
        if (m_devices.contains(family.id) || !family.configured())
            continue;
        // m_built owns the new device; m_devices only points at it.
        Device &device = *m_built.emplace_back(family.create());
        plug(family.id, device);
    }
}

QList<std::pair<handoff::DeviceFamily, Device *>> Registry::devices() const
{
    QList<std::pair<handoff::DeviceFamily, Device *>> all;
    for (auto it = m_devices.cbegin(); it != m_devices.cend(); ++it)
        all.append({it.key(), it.value()});
    return all;
}

void Registry::start(handoff::DeviceFamily family)
{
    // A family with no device yields null, and the call does nothing.
    Device *device = m_devices.value(family);
    if (!device)
        return;
    // A device started again keeps the place of its first start.
    if (!m_started.contains(device))
        m_started.append(device);
    skipping("Form_Load", *device, [device] { device->start(); });
}

void Registry::stopAll()
{
    // Started A then B gives B, A, followed by the devices never started, in family order.
    QList<Device *> order(m_started.crbegin(), m_started.crend());
    for (Device *device : std::as_const(m_devices)) {
        if (!order.contains(device))
            order.append(device);
    }
    for (Device *device : std::as_const(order))
        skipping("Form_Unload", *device, [device] { device->stop(); });
}

// A mark replaces the one before it, unless that one stays beside it.
void Registry::markSockets()
{
    bool besidePrevious = false;
    for (Device *device : std::as_const(m_devices)) {
        std::optional<Device::SocketMark> mark;
        // A device that throws or returns no mark leaves both the label and besidePrevious as they
        // were.
        skipping("Timer3_Timer", *device, [device, &mark] { mark = device->markSocket(); });
        if (!mark)
            continue;
        QString text = QString::number(mark->state);
        const QString current = m_screen.label(core::Screen::Label::Sockets);
        bool numeric = false;
        // Joining happens only while the label holds a plain integer: marks 3 (beside next), 1
        // (beside next), then 2 give "3", then "3·1", then "2", because "3·1" does not parse.
        current.toInt(&numeric);
        if (besidePrevious && numeric)
            text = current + QChar(0x00B7) + text;
        m_screen.setLabel(core::Screen::Label::Sockets, text);
        besidePrevious = mark->besideNext;
    }
}

void Registry::poll()
{
    for (Device *device : std::as_const(m_devices))
        skipping("Timer3_Timer", *device, [device] { device->poll(); });
}

void Registry::showOnStatusLine(Device &device)
{
    connect(&device, &Device::statusText, this, [this](const QString &text) {
        // The text reaches the status line unless a summary is installed and reports itself shown.
        if (!m_summary.shown || !m_summary.shown())
            m_screen.setLabel(core::Screen::Label::InfoExtra, text);
    });
    connect(&device, &Device::errorOccurred, this, [this, &device](const QString &reported) {
        const QString error = device.placed(reported);
        core::logError(device.objectName(), error);
        const QString line = device.objectName() + QStringLiteral(": ") + error;
        // With no summary installed, or one that refuses the line, the line goes straight onto the
        // status label.
        if (!m_summary.add || !m_summary.add(line))
            m_screen.setLabel(core::Screen::Label::InfoExtra, line);
    });
}

} // namespace devices
