#pragma once

#include <QByteArray>
#include <QString>
#include <array>

namespace core {
class SerialLine;
}

namespace handoff {


// What the release dispatch asks of each device family. The family's own code implements
// its interface and traps its own failures; the dispatch decides when each one runs and
// with which texts and bytes.

// Intelbras facial controller.
class IntelbrasRelease
{
public:
    virtual ~IntelbrasRelease() = default;
    // AguardandoIntelbras: an online request of the controller waits for its answer.
    virtual bool awaitingAnswer() const = 0;
    virtual void RespondeIntelbrasOnline(bool authorised, const QString &message) = 0;
    virtual void LiberaIntelbras() = 0;
};

// Control iD terminals.
class ControlIdRelease
{
public:
    virtual ~ControlIdRelease() = default;
    // IpControlID is set: the main terminal is in use.
    virtual bool mainTerminalConfigured() const = 0;
    // Answers the pending push request of the main (or the secondary) terminal with the
    // event-7 answer naming userName.
    virtual void answerMainTerminal(const QString &userName) = 0;
    virtual void answerSecondaryTerminal(const QString &userName) = 0;
    // EnviaLiberacaoControlID: the configured release action.
    virtual void EnviaLiberacaoControlID() = 0;
};

// PASSO terminals (SendToTerm of the terminal library).
class PassoRelease
{
public:
    virtual ~PassoRelease() = default;
    virtual void SendToTerm(int terminal, const QByteArray &text) = 0;
};

// Tupã turnstile, the device at IndiceCatracaTupa.
class TupaRelease
{
public:
    virtual ~TupaRelease() = default;
    // RespondeSolicitacao(3, 0, line1, line2, 5): releases the pending request.
    virtual void RespondeSolicitacao(const QString &line1, const QString &line2) = 0;
    // LiberaManual(3, line1, line2, 5): releases without a pending request.
    virtual void LiberaManual(const QString &line1, const QString &line2) = 0;
};

// Topdata Inner.
class TopdataRelease
{
public:
    virtual ~TopdataRelease() = default;
    virtual void PASSO_LIBERA_GIRO_CATRACA(const QString &text) = 0;
};

// Actuar turnstile over TCP: the release command goes out once the connection is made.
class ActuarRelease
{
public:
    virtual ~ActuarRelease() = default;
    virtual void connectTo(const QString &address, quint16 port) = 0;
};

// SystemTech turnstile.
class SystemTechRelease
{
public:
    virtual ~SystemTechRelease() = default;
    virtual bool connected() const = 0;
    // Sends EnviaLiberacao(lines) followed by CR LF.
    virtual void sendRelease(const std::array<QString, 4> &lines) = 0;
};

// A device reached by sending bytes on its socket (Toletus, Tecnibra, Henry).
class DeviceSocket
{
public:
    virtual ~DeviceSocket() = default;
    virtual void send(const QByteArray &bytes) = 0;
};

// The device families and ports a release reaches; a family not plugged in is skipped.
struct ReleaseDevices
{
    IntelbrasRelease *intelbras = nullptr;
    ControlIdRelease *controlId = nullptr;
    DeviceSocket *toletus = nullptr;  // TcpToletus
    PassoRelease *passo = nullptr;
    TupaRelease *tupa = nullptr;
    DeviceSocket *tecnibra = nullptr;  // WinsockTecnibra
    TopdataRelease *topdata = nullptr;
    core::SerialLine *cardReader = nullptr;  // MSCommCartao, the Wiegand card reader
    ActuarRelease *actuar = nullptr;
    DeviceSocket *henry = nullptr;  // WinsockHenry
    SystemTechRelease *systemTech = nullptr;
};

} // namespace handoff
