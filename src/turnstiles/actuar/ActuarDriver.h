#pragma once

#include "devices/Device.h"

#include <QStringList>
#include <QTcpSocket>
#include <QTimer>

namespace turnstiles {

class ActuarSensors;

// The Actuar turnstile. Over TCP every release makes one short connection that carries the
// four-byte command; with "Usar controle de paridade de acesso (SIM/NÃO)" its direction
// alternates per person and day through the parity file. A release made while the previous
// one's connection is still being made goes out right after it; an earlier release's answer is
// not waited for. The sensor watch of a serial Actuar on the same station stops with it.
class ActuarDriver : public devices::Device
{
    Q_OBJECT
public:
    // How long a connection may take, and how long an answer may take once the command went out.
    static constexpr int ConnectBoundMs = 5000;
    static constexpr int AnswerBoundMs = 5000;

    // What the driver takes of the station.
    struct Parts
    {
        ActuarSensors &sensors;
    };

    explicit ActuarDriver(Parts parts);

    // Only names the turnstile: it is connected per release.
    void start() override;
    void stop() override;
    void release(const devices::ReleaseRequest &request) override;

    void setBounds(int connectMs, int answerMs);

private:
    void connectNext();
    // The release's socket: connected, the turnstile's answer arrived, failed.
    void Winsock1_Connect();
    void Winsock1_DataArrival();
    void Winsock1_Error(QAbstractSocket::SocketError error);
    void boundExpired();
    // The command went out; this connection is over.
    void commandDone(const QString &status);
    // The command could not go out; the releases waiting for this turnstile are dropped.
    void connectionFailed(int number, const QString &description);
    void endConnection();
    // "Erro actuar ip {address} Porta {port} number - description time".
    QString errorStatus(int number, const QString &description) const;
    QString peer() const;

    ActuarSensors &m_sensors;
    QTcpSocket m_socket;
    QTimer m_bound;
    QString m_address;
    QString m_portText;
    quint16 m_port = 0;
    QStringList m_waiting; // person codes of the releases whose command has not gone out
    bool m_sent = false;   // the open connection carried its command
    int m_connectBoundMs = ConnectBoundMs;
    int m_answerBoundMs = AnswerBoundMs;
};

} // namespace turnstiles
