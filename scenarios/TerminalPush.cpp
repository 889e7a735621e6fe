/*
 * Stands up a fake terminal for a scenario: HTTP pages that answer the station's login and object
 * creation, and a push connection the terminal opens to a port picked when it is built. settings()
 * gives the station both the pages' address and that port. identify() and sendMalformed() send
 * nothing until connect() has made a push peer, and after goAway() they send nothing again.
 * Release actions are counted from the pages' own request log, so a frozen page still counts each
 * one that arrived.
 */
#include "TerminalPush.h"

#include "biometrics/controlid/ControlIdKeys.h"
#include "core/settings/SettingKeys.h"

#include <QTcpServer>
#include <algorithm>
#include <stdexcept>

namespace scenarios {

namespace {

const QByteArray ReleaseActionPage = QByteArrayLiteral("/execute_actions.fcgi");

// Binds a free loopback port, reads its number and lets the probe release it on return, so the
// station can be told to listen there.
quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost))
        throw std::runtime_error("no free port for the terminal's push connection");
    return probe.serverPort();
}

} // namespace

TerminalPush::TerminalPush() : m_pushPort(freePort())
{
    // Both answers are set before any connection, so the station's first login and object creation
    // are answered whenever they come.
    m_pages.answer("/login.fcgi", R"({"session":"dia1"})");
    m_pages.answer("/create_objects.fcgi", R"({"ids":[1]})");
}

DayFolder::Settings TerminalPush::settings() const
{
    namespace key = core::key;
    return {{key::ControlIdAddress.name(), m_pages.address()},
            {biometrics::key::ControlIdMainPort.name(), QString::number(m_pushPort)}};
}

bool TerminalPush::connect()
{
    m_peer = std::make_unique<fakes::ControlIdPushPeer>();
    return m_peer->connectTo(m_pushPort);
}

void TerminalPush::identify(const QString &personCode)
{
    if (m_peer)
        m_peer->send(fakes::ControlIdPushPeer::post("/new_user_identified.fcgi", "user_name=" + personCode.toLatin1()));
}

void TerminalPush::freezeReleaseActions(bool frozen)
{
    // A frozen page is stalled, not removed, so its requests still reach requests() and
    // releaseActions() keeps counting them.
    if (frozen)
        m_pages.stall(ReleaseActionPage);
    else
        m_pages.answerAgain(ReleaseActionPage);
}

int TerminalPush::releaseActions() const
{
    // Matched by prefix, so a target that carries a query string after the page still counts.
    return int(std::count_if(
        m_pages.requests().cbegin(), m_pages.requests().cend(),
        [](const fakes::ControlIdPeer::Request &request) { return request.target.startsWith(ReleaseActionPage); }));
}

void TerminalPush::sendMalformed()
{
    // A Content-Length of "x" is no number, so the body cannot be framed; the header expects the
    // station to refuse it and close the connection.
    if (m_peer)
        m_peer->send("POST /new_user_identified.fcgi HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: x\r\n\r\n"
                     "user_name=A00001");
}

} // namespace scenarios
