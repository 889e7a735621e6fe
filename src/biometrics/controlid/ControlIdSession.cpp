/*
 * Runs one terminal's start-up as a chain of HTTP posts, each started from the callback of the one
 * before: the login, then the creation of the "Node Server" device, then the set-up requests one
 * by one. Every step reads the shared terminal address, session and PC address kept in the
 * members. m_busy is true from the login until the chain ends or a step gets no answer. When the
 * PC has no address the terminal can reach, the set-up goes out without the server, and the
 * address wait's tick later restarts the chain at the server's creation.
 */
#include "biometrics/controlid/ControlIdSession.h"

#include "biometrics/controlid/ControlIdKeys.h"
#include "core/Clock.h"
#include "core/log/ErrorLog.h"
#include "core/NetworkProbe.h"
#include "core/Screen.h"
#include "core/TextHelpers.h"

namespace biometrics::controlid {

namespace {

using core::CrLf;

// Runs the action only when one is set, since the callbacks in Parts may be empty.
void call(const std::function<void()> &action)
{
    if (action)
        action();
}

// A plain substring test on the body, so a member name matches wherever the text appears; the
// callers pass quoted keys or key-and-value text to narrow it.
bool sets(const TerminalRequest &request, const char *member)
{
    return request.body.contains(QLatin1String(member));
}

} // namespace

// The timer only gets its interval and its slot here; setUpWithoutServer is what starts it.
ControlIdSession::ControlIdSession(Terminal terminal, Parts parts, int timeLimitMs)
    : m_terminal(terminal)
    , m_parts(std::move(parts))
    , m_client(timeLimitMs)
{
    m_addressWait.setInterval(AddressWaitMs);
    QObject::connect(&m_addressWait, &QTimer::timeout, [this] { lookForPcAddress(); });
}

// Heads each log line of this terminal, matching the box it goes to.
QString ControlIdSession::prefix() const
{
    return second() ? QStringLiteral(" B: ") : QStringLiteral(" A: ");
}

// What the screen and the log show in place of the session; the raw session is never logged here.
QString ControlIdSession::masked() const
{
    return core::maskAllButLast(m_session, 4);
}

// The second terminal logs to box 2 and the main one to box 1, each line stamped with the date and
// time and ended with CR LF.
void ControlIdSession::log(const QString &text)
{
    m_parts.screen.addLogLine(second() ? 2 : 1, core::Clock::dateTimeText() + text + CrLf);
}

// Drops any pending request and stops the address wait first, so that answers from an earlier
// chain cannot reach this one. m_pcAddress is set after the login is posted, and loggedIn reads it
// through CriaServidoControlID, so the login's answer must arrive after this method returns.
void ControlIdSession::InicializaCatracaControlID(const Settings &settings)
{
    m_client.dropPending();
    m_addressWait.stop();
    m_settings = settings;
    m_address = settings.address;
    m_session.clear();
    m_busy = true;
    // Only the main terminal logs these start-up lines.
    if (!second())
        log(QStringLiteral(" InicializaCatracaControlID acionado"));
    const TerminalRequest login{LoginPage, loginBody(settings.user, settings.password)};
    m_client.post(m_address, login, {}, [this](const ControlIdClient::Outcome &outcome) { loggedIn(outcome); });
    if (!second()) {
        log(QStringLiteral(" Login solicitado"));
        log(QStringLiteral(" A: Enviar IP fixo do computador para o Control ID está igual a {%1}")
                .arg(settings.forcedPcAddress));
    }
    // A forced address wins over the PC's own and is marked "F:" on the IP label.
    if (!settings.forcedPcAddress.isEmpty()) {
        m_pcAddress = settings.forcedPcAddress;
        log(prefix() + QStringLiteral("Meu Ip Forçado {%1}").arg(m_pcAddress));
        m_parts.screen.setLabel(core::Screen::Label::IP, QStringLiteral("F:") + m_pcAddress);
    } else {
        // With no reader set, the station does not read its address, and the PC address stays
        // empty.
        m_pcAddress = settings.localPcAddress ? settings.localPcAddress() : QString();
    }
}

void ControlIdSession::loggedIn(const ControlIdClient::Outcome &outcome)
{
    // No answer at all: finish clears m_busy and logs the error, and the failure is shown.
    if (!outcome.answered) {
        finish(QStringLiteral("InicializaCatracaControlID"), outcome.error);
        m_parts.screen.MostraMensagem(second() ? QStringLiteral("FALHA NA CONEXÃO CONTROL ID AUX")
                                               : QStringLiteral("FALHA NA CONEXÃO CONTROL ID"));
        return;
    }
    // The logged answer has the session replaced by its masked form.
    const std::optional<QString> session = sessionOf(outcome.answer);
    if (session)
        m_session = *session;
    if (!second()) {
        QString answer = QString::fromUtf8(outcome.answer);
        if (session)
            answer.replace(*session, masked());
        log(QStringLiteral(" Resposta = ") + answer);
    }
    // An answer without a session ends the chain here: the failure goes to the log box and the
    // screen, and m_busy is cleared without an error-log entry.
    if (!session) {
        const QString failure = second() ? QStringLiteral("FALHA NA CONEXÃO CONTROL ID AUX")
                                         : QStringLiteral("FALHA NA CONEXÃO CONTROL ID");
        m_parts.screen.addLogLine(second() ? 2 : 1, failure + CrLf);
        m_parts.screen.MostraMensagem(failure);
        m_busy = false;
        return;
    }
    if (!second()) {
        m_parts.screen.setLabel(core::Screen::Label::InfoExtra,
                                QStringLiteral("ControlID {%1} Sessão {%2}").arg(m_address, masked()));
        log(QStringLiteral(" A: ControlID {%1} Sessão %2").arg(m_address, masked()));
    }
    // Only a successful login goes on to the server's creation.
    CriaServidoControlID();
}

// Reached after the login and from the address wait's tick. An unreachable PC address takes the
// set-up without the server; otherwise the device's creation is posted, and its answer goes to
// created.
void ControlIdSession::CriaServidoControlID()
{
    log(second() ? QStringLiteral(" B: CriaServidoControlID_AUX iniciado")
                 : QStringLiteral(" A: CriaServidoControlID iniciado"));
    if (!core::reachableAddress(m_pcAddress)) {
        setUpWithoutServer();
        return;
    }
    const TerminalRequest create{CreatePage, nodeServerBody(m_pcAddress, m_settings.port)};
    log(prefix() + create.body);
    m_client.post(m_address, create, m_session, [this](const ControlIdClient::Outcome &outcome) { created(outcome); });
}

void ControlIdSession::setUpWithoutServer()
{
    // Three cases: a forced address that cannot be reached, a readable PC address that may come
    // later, and an address that is not read at all. Only the second case starts the wait.
    const bool forced = !m_settings.forcedPcAddress.isEmpty();
    const QString terminal =
        (second() ? QStringLiteral("ControlID AUX {%1}") : QStringLiteral("ControlID {%1}")).arg(m_address);
    // A forced address stays what it is; the PC's own may come with its network, unless it is not read.
    const bool comes = !forced && m_settings.localPcAddress;
    const QString place = biometrics::key::ControlIdForcedPcAddress.place();
    QString problem;
    if (forced)
        problem = QStringLiteral("%1: IP do computador {%2} inalcançável pelo terminal, não enviado (%3)")
                      .arg(terminal, m_pcAddress, place);
    else if (comes)
        problem = QStringLiteral("%1: computador sem IP; servidor e configurações online enviados quando houver (%2)")
                      .arg(terminal, place);
    else
        problem =
            QStringLiteral("%1: IP do computador não lido; informe-o para enviar servidor e configurações online (%2)")
                .arg(terminal, place);
    log(prefix() + problem);
    core::logError(second() ? QStringLiteral("CriaServidoControlID_AUX") : QStringLiteral("CriaServidoControlID"),
                   problem);
    m_parts.screen.setLabel(core::Screen::Label::InfoExtra, problem);
    // Ticks every AddressWaitMs until lookForPcAddress finds a reachable address or stop is
    // called.
    if (comes)
        m_addressWait.start();
    // Clears any device id from an earlier chain, so the plan carries no id and leaves out the
    // online settings.
    m_deviceId.reset();
    SetupPlan plan{second(), std::nullopt, m_settings.stationIdentifies, m_settings.operationMode, core::Clock::now()};
    sendSetup(setupRequests(plan), 0);
}

void ControlIdSession::lookForPcAddress()
{
    // Skips the tick while a chain is still running, for example the set-up without the server,
    // and tries again on the next tick.
    if (m_busy || !m_settings.localPcAddress)
        return;
    const QString address = m_settings.localPcAddress();
    if (!core::reachableAddress(address))
        return;
    m_addressWait.stop();
    m_pcAddress = address;
    m_parts.screen.setLabel(core::Screen::Label::IP, address);
    log(prefix() + QStringLiteral("Endereço do computador {%1}").arg(address));
    // Restarts at the server's creation, which is followed by the full set-up again, the operation
    // mode and the clock included.
    m_busy = true;
    CriaServidoControlID();
}

void ControlIdSession::created(const ControlIdClient::Outcome &outcome)
{
    // No answer ends the chain, and no set-up is sent.
    if (!outcome.answered) {
        finish(QStringLiteral("CriaServidoControlID"), outcome.error);
        return;
    }
    const QString answer = QString::fromUtf8(outcome.answer);
    log(second() ? QStringLiteral(" B: Resposta NovoID ControlID AUX: ") + answer
                 : QStringLiteral(" A: Resposta NovoID ControlID: ") + answer);
    m_deviceId = createdIdOf(outcome.answer);
    // An answer without an id is shown raw on the screen, but the set-up still goes out, without
    // the online settings.
    if (m_deviceId)
        log(prefix() + QStringLiteral("ID = {%1}").arg(*m_deviceId));
    else
        m_parts.screen.MostraMensagem((second() ? QStringLiteral("ControlID_AUX:") : QStringLiteral("ControlID:"))
                                      + CrLf + answer);
    SetupPlan plan{second(), m_deviceId, m_settings.stationIdentifies, m_settings.operationMode, core::Clock::now()};
    sendSetup(setupRequests(plan), 0);
}

// Walks the list through callbacks: request next is posted only once the one before has been
// answered. For example, with 4 requests, indexes 0 to 3 are posted in turn, and the call with
// next equal to 4 logs the end and clears m_busy. A step with no answer ends the chain through
// finish, and the rest are not sent.
void ControlIdSession::sendSetup(QList<TerminalRequest> requests, qsizetype next)
{
    if (next == requests.size()) {
        log(second() ? QStringLiteral(" B: CriaServidoControlID_AUX concluído")
                     : QStringLiteral(" A: CriaServidoControlID concluído"));
        m_busy = false;
        return;
    }
    const TerminalRequest request = requests.at(next);
    // Warns when the password-mode request goes out while no operation mode is configured.
    if (sets(request, "password_only") && m_settings.operationMode.isEmpty())
        log(prefix() + QStringLiteral("Sentido de liberação não configurado {}"));
    // The operation-mode request is logged as its mode rather than its body, the clock request is
    // not logged, and every other body is logged as sent.
    if (sets(request, "operation_mode"))
        log(prefix()
            + (second() ? QStringLiteral("Bloqueio AUX {%1}") : QStringLiteral("Bloqueio {%1}"))
                  .arg(m_settings.operationMode));
    else if (request.page != TimePage)
        log(prefix() + request.body);
    m_client.post(m_address, request, m_session,
                  [this, requests = std::move(requests), next](const ControlIdClient::Outcome &outcome) {
                      if (!outcome.answered) {
                          finish(QStringLiteral("CriaServidoControlID"), outcome.error);
                          return;
                      }
                      // Any answer counts here; the HTTP status is not looked at. The lambda is
                      // not mutable, so the list is passed on as a copy.
                      afterSetupRequest(requests.at(next));
                      sendSetup(requests, next + 1);
                  });
}

// The match depends on the exact text, including the space after each colon. Local identification
// "1" calls the second terminal's enableDeleteFace or the main one's showFacePanel, and "0" sets
// no status. Any other request that mentions either key sets the "online PRO" status line.
void ControlIdSession::afterSetupRequest(const TerminalRequest &request)
{
    // Only the main terminal enables the delete-face button when a request carries "online".
    if (!second() && sets(request, "\"online\""))
        call(m_parts.enableDeleteFace);
    if (!sets(request, "local_identification") && !sets(request, "extract_template"))
        return;
    const bool identifiesItself = sets(request, "\"local_identification\": \"1\"");
    if (identifiesItself) {
        call(second() ? m_parts.enableDeleteFace : m_parts.showFacePanel);
    }
    if (sets(request, "\"local_identification\": \"0\""))
        return; // the status line follows the template setting
    const QString status = (second() ? QStringLiteral("ControlID online PRO AUX {%1} Sessão {%2}")
                                     : QStringLiteral("ControlID online PRO {%1} Sessão {%2}"))
                               .arg(m_address, masked());
    m_parts.screen.setLabel(core::Screen::Label::InfoExtra, status);
    log(prefix() + status);
}

// Clears m_busy and adds "_AUX" to the procedure name for the second terminal. It leaves the
// address wait as it is.
void ControlIdSession::finish(const QString &procedure, const QString &error)
{
    m_busy = false;
    core::logError(second() ? procedure + QStringLiteral("_AUX") : procedure,
                   QStringLiteral("Control iD %1: %2").arg(m_address, error));
}

} // namespace biometrics::controlid
