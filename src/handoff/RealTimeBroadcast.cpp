/*
 * Sends each card or log message down every channel in turn while transmission is on: the public
 * methods build the message text and publish fans it out. The event-file step tries numbered names
 * within the current second until one can be created new.
 */
#include "handoff/RealTimeBroadcast.h"

#include "core/Clock.h"
#include "core/settings/ConfigStore.h"
#include "core/settings/SettingKeys.h"
#include "core/settings/SettingsArea.h"
#include "core/Windows1252.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QUdpSocket>

namespace handoff {

namespace {
constexpr int MaxEventFilesPerSecond = 999;
}

RealTimeBroadcast::Settings RealTimeBroadcast::Settings::fromStation()
{
    Settings settings;
    // Only the off switch and the event-file prefix come from the station; destination, port and
    // display server keep their defaults.
    settings.disabled = core::key::TransmissionOff.on();
    settings.eventFilePrefix = core::localPath(core::key::AccessLogPrefix.value());
    return settings;
}

RealTimeBroadcast::RealTimeBroadcast(Settings settings)
    : m_settings(std::move(settings))
    , m_display(m_settings.displayServer)
{
    // With transmission off no socket exists, and publish returns before it would use one.
    if (!m_settings.disabled)
        m_socket = std::make_unique<QUdpSocket>();
}

RealTimeBroadcast::~RealTimeBroadcast() = default;

void RealTimeBroadcast::EnviaCarteirinha(const QString &stamp, const QString &name, const QString &kind,
                                         const QString &photo, const QString &situation)
{
    // The fields are joined by the markers $1 to $4 in the order name, photo, kind, stamp,
    // situation, which differs from the parameter order.
    publish(name + QStringLiteral("$1") + photo + QStringLiteral("$2") + kind + QStringLiteral("$3") + stamp
                + QStringLiteral("$4") + situation,
            Kind::Card);
}

void RealTimeBroadcast::EnviaLog(const QString &text)
{
    const QString moment = core::Clock::now().toString(QStringLiteral("dd/MM/yy HH:mm:ss"));
    publish(QStringLiteral("*LOG*") + moment + QStringLiteral(" - ") + text, Kind::LogLine);
}

void RealTimeBroadcast::publish(const QString &message, Kind kind)
{
    if (m_settings.disabled)
        return;

    m_socket->writeDatagram(core::toWindows1252(message), m_settings.destination, m_settings.port);

    if (kind == Kind::Card)
        m_display.setItem(DisplayLink::CardItem);
    m_display.poke(message);

    core::SaveSetting(QStringLiteral("ACESSO"), QStringLiteral("ACESSO"), QStringLiteral("REALTIME"), message);

    // An empty prefix also skips the clipboard, so a card reaches the clipboard only when event
    // files are written.
    if (m_settings.eventFilePrefix.isEmpty())
        return;
    if (kind == Kind::Card)
        QGuiApplication::clipboard()->setText(message);
    writeEventFile(message);
}

// prefix + "yyyyMMddHHmmss.log"; a second message in the same second gets "_2", "_3"...
void RealTimeBroadcast::writeEventFile(const QString &message) const
{
    const QString stem = m_settings.eventFilePrefix + core::Clock::now().toString(QStringLiteral("yyyyMMddHHmmss"));
    for (int n = 1; n <= MaxEventFilesPerSecond; ++n) {
        QFile file(n == 1 ? stem + QStringLiteral(".log") : stem + QStringLiteral("_%1.log").arg(n));
        // NewOnly makes the open fail on an existing name, so an earlier message of the same
        // second is never overwritten; once 999 names are taken the message is not written.
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            file.write(core::toWindows1252(message) + "\r\n");
            return;
        }
        if (!file.exists())
            return; // not a name taken in this second: the folder is missing or not writable
    }
}

} // namespace handoff
