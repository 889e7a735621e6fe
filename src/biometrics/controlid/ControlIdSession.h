#pragma once

#include "biometrics/controlid/ControlIdClient.h"
#include "biometrics/controlid/ControlIdRequests.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

namespace core {
class Screen;
struct StationState;
} // namespace core

namespace biometrics::controlid {

// One Control iD terminal's session: the login at start-up and the set-up that makes the PC the
// terminal's online server, one request after the other in the background. The address and the
// session it keeps serve every later request to the terminal; the session shows masked only.
// The terminal is never told a PC address it cannot reach (none, or a loopback one): the set-up
// then leaves out the server and its online settings, says so, and sends them once the PC has
// an address.
class ControlIdSession
{
public:
    enum class Terminal { Main, Second };

    // How often the PC's address is looked for while the terminal waits for it.
    static constexpr int AddressWaitMs = 5000;

    struct Settings
    {
        QString address;                         // IpControlID / IpControlIDAux, as given
        QString port;                            // PortaControlID / PortaControlIDAux
        QString forcedPcAddress;                 // "Enviar IP fixo do computador para o Control ID"
        std::function<QString()> localPcAddress; // IpLocal, asked again while the PC has none; none when it is not read
        QString user;
        QString password;
        bool stationIdentifies = false; // "Utilizar biometria on line griaule (SIM/NÃO)" reads "SIM"
        QString operationMode;          // "Tipo de bloqueio", as typed
    };

    struct Parts
    {
        core::Screen &screen;
        std::function<void()> enableDeleteFace; // the face toolbar's button 2
        std::function<void()> showFacePanel;    // Picture3
    };

    ControlIdSession(Terminal terminal, Parts parts, int timeLimitMs = ControlIdClient::TimeLimitMs);

    // Logs in and, when the terminal hands out a session, sets the terminal up.
    void InicializaCatracaControlID(const Settings &settings);
    // Drops the requests under way and stops waiting for the PC's address; the chain ends there.
    void stop()
    {
        m_client.dropPending();
        m_addressWait.stop();
        m_busy = false;
    }
    // The wait's tick: once the PC has an address the terminal can reach, the server and its
    // online settings go to the terminal.
    void lookForPcAddress();
    bool waitingForPcAddress() const { return m_addressWait.isActive(); }

    bool busy() const { return m_busy; }
    QString address() const { return m_address; }
    QString session() const { return m_session; }
    QString pcAddress() const { return m_pcAddress; }
    ControlIdClient &client() { return m_client; }

private:
    bool second() const { return m_terminal == Terminal::Second; }
    void loggedIn(const ControlIdClient::Outcome &outcome);
    void CriaServidoControlID();
    // The set-up without the server: the PC has no address the terminal can reach.
    void setUpWithoutServer();
    void created(const ControlIdClient::Outcome &outcome);
    void sendSetup(QList<TerminalRequest> requests, qsizetype next);
    void afterSetupRequest(const TerminalRequest &request);
    void finish(const QString &procedure, const QString &error);
    void log(const QString &text);
    QString prefix() const; // of the terminal's log lines
    QString masked() const;

    Terminal m_terminal;
    Parts m_parts;
    ControlIdClient m_client;
    Settings m_settings;
    QString m_address;
    QString m_session;
    QString m_pcAddress;
    std::optional<qint64> m_deviceId;
    bool m_busy = false;
    QTimer m_addressWait;
};

} // namespace biometrics::controlid
