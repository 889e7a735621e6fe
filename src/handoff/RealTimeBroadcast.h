#pragma once

#include "handoff/DisplayLink.h"

#include <QHostAddress>
#include <QString>
#include <memory>

class QUdpSocket;

namespace handoff {

// Publishes each admitted member card and each log line to the companion display programs,
// in this order: one UDP datagram (Windows-1252), the display link, the settings-area value
// ACESSO\ACESSO\REALTIME, and, when a log folder is set, the clipboard (cards only) and one
// ".log" file per message. A channel that fails is skipped; the next one still runs.
class RealTimeBroadcast
{
public:
    struct Settings
    {
        bool disabled = false;   // "Desativar transmissão Rodozor (SIM/NÃO)"
        QString eventFilePrefix; // "Pasta para gravação do log de acesso", used as a plain prefix
        QHostAddress destination = QHostAddress(QHostAddress::Broadcast);
        quint16 port = 7777;
        QString displayServer = DisplayLink::ServerName;

        // The two keys of "Geral"; the destination and display link as the station uses them.
        static Settings fromStation();
    };

    explicit RealTimeBroadcast(Settings settings);
    ~RealTimeBroadcast();
    RealTimeBroadcast(const RealTimeBroadcast &) = delete;
    RealTimeBroadcast &operator=(const RealTimeBroadcast &) = delete;

    // name$1photo$2kind$3stamp$4situation; stamp is "yyyyMMddHHmmss".
    void EnviaCarteirinha(const QString &stamp, const QString &name, const QString &kind, const QString &photo,
                          const QString &situation);
    // "*LOG*dd/MM/yy HH:mm:ss - " followed by text.
    void EnviaLog(const QString &text);

private:
    enum class Kind { Card, LogLine };
    void publish(const QString &message, Kind kind);
    void writeEventFile(const QString &message) const;

    Settings m_settings;
    std::unique_ptr<QUdpSocket> m_socket; // only while transmission is on
    DisplayLink m_display;
};

} // namespace handoff
