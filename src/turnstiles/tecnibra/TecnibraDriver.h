#pragma once

#include "decision/Services.h"
#include "devices/Device.h"
#include "handoff/DeviceHandOff.h"
#include "turnstiles/TcpLink.h"
#include "turnstiles/tecnibra/TecnibraFrames.h"

#include <QTimer>
#include <functional>
#include <optional>

namespace core {
class Screen;
class SharedDatabase;
} // namespace core
namespace decision {
struct DecisionState;
}
namespace handoff {
class PinBox;
}

namespace turnstiles {

// The other units of a multi-unit integration, where a Tecnibra card is also looked up.
class TecnibraOtherUnits : public decision::OtherUnits
{
public:
    // The member of another unit whose controle is the key (the "_digitais" table); throws on failure.
    virtual std::optional<decision::OtherUnitMember> findByControle(qint64 controle) = 0;
};

// What a card of another unit needs: the look-up and what admitting the member writes and releases.
struct TecnibraIntegration
{
    TecnibraOtherUnits &otherUnits;
    decision::HistoryWriter &history;
    decision::AccessRelease &release;
    decision::DecisionState &state; // the person of the access, none after another unit's member
};

// How long a connect may take and the pause before the next attempt.
struct TecnibraBounds
{
    int connectMs = 5000;
    int attemptMs = 1000; // from start-up to the first attempt
    int retryMs = 3000;   // from a failure to the next attempt
};

// The Tecnibra turnstile controller (WinsockTecnibra): a TCP client that sets the controller's
// clock on connecting, looks up the cards it reads here and, with an integration, in the other
// units, runs the decision on them and answers each card with the release line, a deny line or a
// message, in the order the cards came. A failed or closed connection is tried again after a
// pause, for as long as it runs.
class TecnibraDriver : public devices::Device
{
    Q_OBJECT
public:
    // What the driver takes of the station.
    struct Parts
    {
        handoff::PinBox &pinBox;
        core::Screen &screen;
        const core::SharedDatabase &database;
    };

    explicit TecnibraDriver(Parts parts, TecnibraBounds bounds = {});

    // Without it, cards found nowhere here are not looked for elsewhere.
    void setIntegration(const TecnibraIntegration &integration) { m_integration.emplace(integration); }

    void start() override;
    void stop() override;
    // The release line, whatever the access; it reaches the controller once it has left on a live
    // connection within the release bound.
    void release(const devices::ReleaseRequest &request) override;

    // The deny line with two display lines.
    void AcessoBloqueado(const QString &linha1, const QString &linha2);
    // ContaToletus: connection attempts made.
    int attempts() const { return m_attempts; }

    TcpLink &link() { return m_link; }

private:
    // One connection attempt.
    void TimerTecnibra_Timer();
    // The controller's socket: connected, card lines arrived, failed or closed.
    void WinsockTecnibra_Connect();
    void WinsockTecnibra_DataArrival();
    void WinsockTecnibra_Error(int number, const QString &description);
    void handleLine(const QString &stamp, const QString &line);
    void guarded(const QString &stamp, const std::function<void()> &work);
    void handleCard(const QString &stamp, const QString &line, const QString &card);
    bool lookUpElsewhere(const QString &card);
    void notFound(const QString &stamp, const QString &card);
    void send(const QString &line);
    void trace(const QString &text);

    handoff::PinBox &m_pinBox;
    core::Screen &m_screen;
    const core::SharedDatabase &m_database;
    TecnibraBounds m_bounds;
    std::optional<TecnibraIntegration> m_integration;
    handoff::DeviceHandOff m_handOff;
    TcpLink m_link;
    QTimer m_attemptTimer; // TimerTecnibra
    QString m_address;
    QString m_portText;
    quint16 m_port = 0;
    tecnibra::LineBuffer m_buffer; // BufferTecnibra
    int m_attempts = 0;
    bool m_stopped = true;
    bool m_outageReported = false;
};

} // namespace turnstiles
