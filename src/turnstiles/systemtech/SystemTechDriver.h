#pragma once

#include "core/MessageForwarder.h"
#include "devices/Device.h"
#include "devices/FingerEnrolment.h"
#include "handoff/DeviceHandOff.h"
#include "turnstiles/TcpLink.h"

#include <QByteArray>
#include <QTimer>
#include <functional>
#include <optional>

namespace core {
class Screen;
}
namespace handoff {
class PinBox;
class ReleaseContext;
} // namespace handoff

namespace turnstiles {

namespace systemtech {
struct Cut;
struct Incoming;
} // namespace systemtech

// How long a connect to the terminal may go unanswered, the pause before connecting again, and
// how long the head of a frame waits for its tail.
struct SystemTechBounds
{
    int connectMs = 5000;
    int reconnectMs = 2000;
    int splitFrameMs = 2000;
};

// The SystemTech terminal (WinsockSYSTEMTECH): a TCP client of the configured address that
// switches the terminal's fingerprint reading on, turns its fingerprints and PINs into people
// handed over to the decision, refuses what it cannot identify on the terminal's display (after
// the answer still owed to what it read before), shows releases there, repeats every screen
// message there as a deny frame, and carries fingerprint
// enrolments on. The terminal's frames are read by their positions whatever their checks; a run
// of frames that differ from the station's rule is logged once. A lost connection is retried
// after a pause, for as long as the station runs.
class SystemTechDriver : public devices::Device, public core::MessageForwarder, public devices::FingerEnrolment
{
    Q_OBJECT
public:
    using Bounds = SystemTechBounds;

    // What the driver takes of the station.
    struct Parts
    {
        handoff::PinBox &pinBox;
        handoff::ReleaseContext &context;
        core::Screen &screen;
    };

    explicit SystemTechDriver(Parts parts, Bounds bounds = {});

    void start() override;
    void stop() override;
    // The four MensagemSystemTech lines as the release frame, which reaches the terminal once the
    // terminal has acknowledged it within the release bound.
    void release(const devices::ReleaseRequest &request) override;

    bool connected() const override;
    // A screen message as the first line of a deny frame.
    void send(const QString &text) override;

    void CadastrarDigitalFace() override;
    bool cadastroDigitalPendente() const { return m_cadastroDigital; }

    TcpLink &link() { return m_link; }

private:
    struct Person
    {
        QString codigoPessoa;
        QString name;
        QString kind;
    };

    void readSettings();
    void connectToTerminal();
    void reconnect();
    // The terminal's socket: connected, failed or closed, bytes arrived.
    void WinsockSYSTEMTECH_Connect();
    void WinsockSYSTEMTECH_Error(const QString &reason);
    void WinsockSYSTEMTECH_DataArrival();
    void readFrames();
    bool takeCut(const systemtech::Cut &cut, const QByteArray &taken);
    void noteMismatch(const QString &what);
    void dropSplitFrame();
    bool handle(const QByteArray &bytes, const systemtech::Incoming &incoming);
    bool guarded(const std::function<void()> &work);
    void trace(const QByteArray &frame, const systemtech::Incoming &incoming);
    void act(const systemtech::Incoming &incoming);
    void refuseInOrder(const std::function<void()> &refusal);
    void identify(const systemtech::Incoming &incoming);
    void fingerprintReadingSwitched();
    void fingerprintRefused(const QString &shown);
    void lookUpFingerprint(const QString &identifier);
    void lookUpPin(const QString &pin);
    void refuseTag(const QString &tag);
    void askEnrolmentCode();
    static std::optional<Person> findPerson(const QString &controle);
    void handOver(const Person &person);
    void sendFrame(const QByteArray &frame);
    void denyOnDisplay(const QString &line1, const QString &line2, const QString &line3 = {},
                       const QString &line4 = {});
    void show(const QString &text);
    void status(const QString &text);

    handoff::PinBox &m_pinBox;
    handoff::ReleaseContext &m_context;
    core::Screen &m_screen;
    Bounds m_bounds;
    handoff::DeviceHandOff m_handOff;
    TcpLink m_link;
    QTimer m_reconnectTimer;
    QTimer m_splitFrameTimer;
    QString m_address;
    QString m_port;
    QByteArray m_buffer;            // BufferSystemTech: the head of a frame still arriving
    bool m_cadastroDigital = false; // CadastroDigitalSystemTech
    int m_releasesAcknowledged = 0;
    bool m_releaseWaiting = false; // for the terminal's acknowledgement
    bool m_stopped = true;
    bool m_outageReported = false;
    bool m_mismatchLogged = false; // since the last frame as the station would make it
};

} // namespace turnstiles
