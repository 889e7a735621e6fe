#pragma once

#include "devices/Device.h"

#include <QStringList>
#include <optional>
#include <stdexcept>

namespace devices_testing {

// A family's device that journals "<name> start", "<name> stop" and its releases
// ("<name> release [line 1][line 2]"; "manual" for a manual one, " external" when the Control iD
// answer is skipped) into a journal shared with other fakes, so a test sees the order. With
// journalTicks it journals "<name> mark" and "<name> poll" too; a failing one throws instead.
class RecordingDevice : public devices::Device
{
public:
    RecordingDevice(const QString &name, QStringList &journal, bool failing = false)
        : Device(name)
        , m_journal(journal)
        , m_failing(failing)
    {
    }

    void start() override { take(QStringLiteral("start")); }
    void stop() override { take(QStringLiteral("stop")); }
    void release(const devices::ReleaseRequest &request) override
    {
        take(QStringLiteral("%1%2 [%3][%4]")
                 .arg(request.manual ? QStringLiteral("manual") : QStringLiteral("release"),
                      request.semRespostaControlID ? QStringLiteral(" external") : QString(), request.displayLines[0],
                      request.displayLines[1]));
    }
    std::optional<SocketMark> markSocket() override
    {
        if (journalTicks)
            take(QStringLiteral("mark"));
        return mark;
    }
    void poll() override
    {
        if (journalTicks)
            take(QStringLiteral("poll"));
    }

    using Device::reportError;
    using Device::setPlace;

    bool journalTicks = false;
    std::optional<SocketMark> mark;

protected:
    QStringList &m_journal;

private:
    void take(const QString &call)
    {
        if (m_failing)
            throw std::runtime_error("device failure");
        m_journal.append(objectName() + QLatin1Char(' ') + call);
    }

    bool m_failing;
};

} // namespace devices_testing
